// The restore tool's command line: parsing, the encoded password it carries, and the command that
// repeats a job's settings. Portable: the two system services the parser needs come as arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "restore/restore_job.h"

namespace quendra::restore {

// The first maxBytes bytes of a file (fewer when it is shorter); nullopt when it cannot be opened.
using FileStartReader = std::function<std::optional<std::string>(const std::wstring& path, size_t maxBytes)>;

// Fills the option flags, outputFolder (with restorePath and logPath), password and commandLineMode
// from the whole command line (program path included). -pf files are read through readFile.
void ParseRestoreCommandLine(const std::wstring& commandLine, RestoreJob& job, const FileStartReader& readFile);

// 32 upper-case hexadecimal digits: the first 16 bytes of the password, zero-padded, as one
// Camellia-256 block keyed by the set name in the ANSI code page.
std::wstring EncodeCommandLinePassword(const std::string& password, const std::string& setNameAnsi);
// The password (at most 16 bytes, up to its first zero byte) from the encoded form.
std::string DecodeCommandLinePassword(const std::wstring& text, const std::string& setNameAnsi);

// "\"programPath\" options -o \"outputFolder\"" for the job's flags (-w is never written); the password
// is encoded with job.setNameAnsi.
std::wstring BuildRestoreCommandLine(const RestoreJob& job);

}  // namespace quendra::restore

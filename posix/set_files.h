// Where a split set lies on this system: its folder, its name, its split files and side files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendra::posix {

struct SetLocation {
    std::string folder;     // with a trailing "/" ("./" for the current folder)
    std::string nameBytes;  // the set name as its files carry it on disk
    std::wstring setName;   // the same, decoded (UTF-8, or CP932 bytes of a Windows medium)
    std::string InfoPath() const { return folder + nameBytes + ".tcm"; }
    std::string PasswordPath() const { return folder + nameBytes + ".pwd"; }
    std::string ToolPath() const { return folder + nameBytes + ".exe"; }
    std::string DigestListPath() const { return folder + nameBytes + ".sha256"; }
};

// Two names of a set's files compared as the restore tool on Windows does (ASCII letters folded).
bool SameNameFolded(const std::wstring& a, const std::wstring& b);

// The set that an argument names: SET.001 (any split-file number), SET.tcm, SET.pwd, SET.exe, SET.sha256
// or SET.
// nullopt when the name cannot be decoded.
std::optional<SetLocation> LocateSet(const std::string& argument);

struct PieceFile {
    int64_t number = 0;
    std::string path;  // as on disk
    int64_t size = 0;
    struct timespec accessed {};
    struct timespec modified {};
};

// The set's split files in joining order (NAME.<number>, number > 0, regular files, names starting
// with a point left out as hidden). Empty when there is none or the folder cannot be read.
std::vector<PieceFile> FindSetPieces(const SetLocation& set);

// Whether fileName is one of the set's recovery files (NAME.par2, NAME.volA+B.par2).
bool IsRecoveryFile(const std::string& fileName, const SetLocation& set);
// The paths of the set's recovery files that are regular files, sorted.
std::vector<std::string> FindRecoveryFiles(const SetLocation& set);

// The file's whole content, at most maxBytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes);

bool PathExists(const std::string& path);

}  // namespace quendra::posix

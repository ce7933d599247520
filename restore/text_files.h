// Small whole-file reads and the log's line writes for the restore tool's text files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shared/handle.h"

namespace quendra::restore {

// Up to maxBytes bytes from the start of a file (silent; nullopt when it cannot be opened or read).
std::optional<std::string> ReadFileStart(const std::wstring& path, size_t maxBytes);

// The restore log: records of two quoted fields in the ANSI code page, CR LF line ends.
// Without an open file every record is dropped, so callers need not ask whether logging is on.
class RestoreLog {
public:
    bool Create(const std::wstring& path);  // replaces an existing file
    bool IsOpen() const { return file_.Valid(); }
    void Record(const std::wstring& item, const std::wstring& content);
    void Close() { file_.Close(); }

private:
    FileHandle file_;
};

// Local time as "YYYY/MM/DD hh:mm:ss".
std::wstring LocalTimeText();
// "%s (%s Byte)" of SizeText and GroupedNumber.
std::wstring SizeWithBytesText(int64_t size);

}  // namespace quendra::restore

// The one kind of failure the runner raises instead of returning: a positioning, read or write of
// a file that the system refused. The split engine catches it once per source file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quendra::runner {

class FileError : public std::runtime_error {
public:
    FileError(std::uint32_t code, std::wstring description)
        : std::runtime_error("file error"), code_(code), description_(std::move(description)) {}

    std::uint32_t Code() const { return code_; }
    // The system's text without line breaks, ready for a row.
    const std::wstring& Description() const { return description_; }

private:
    std::uint32_t code_;
    std::wstring description_;
};

}  // namespace quendra::runner

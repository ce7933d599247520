// Whether the split set of one source is whole on disk, before watch mode deletes or moves the
// source: a runner that was killed can be reported as a success, so its exit code alone is not
// trusted. Portable: the files are read through the caller's functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quendra::watch {

// What the run's command line asked for.
struct SetRules {
    std::int64_t splitBytes = 0;  // -s in bytes
    bool restoreInfo = false;     // -k: NAME.tcm
    bool log = false;             // -l: NAME.log with its closing row
    bool copySmall = false;       // -o: a source not larger than a piece is copied as it is
    int cipherUnit = 0;           // with -w: the cipher's unit in bytes (each piece padded to it); 0 without
};

struct SetFiles {
    std::function<std::int64_t(const std::wstring& path)> size;                 // -1 when missing
    std::function<std::optional<std::string>(const std::wstring& path)> bytes;  // none when unreadable
    // A text file in the ANSI code page, as UTF-16; none when unreadable.
    std::function<std::optional<std::wstring>(const std::wstring& path)> ansiText;
};

// Empty when the set of NAME (the source's file name) in folder (with its trailing backslash) holds
// everything the rules ask for, with the sizes a source of sourceSize bytes gives; otherwise what is
// missing or wrong.
std::wstring SetShortfall(const SetRules& rules, const std::wstring& folder, const std::wstring& name,
                          std::int64_t sourceSize, const SetFiles& files);

}  // namespace quendra::watch

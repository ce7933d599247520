// quendra-split's command line: GNU-style options in any order, the defaults of the main program's
// first start (restore tool, verification, restore information, log, the unchanged copy of a small
// file), each with a --no- form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/cipher.h"

namespace quendra::posix {

struct SplitOptions {
    std::vector<std::string> sources;
    std::string outputFolder = ".";
    int64_t splitMB = 1024;
    std::optional<CipherKind> cipher;
    std::optional<std::string> passwordFile;  // "-" reads standard input
    std::optional<std::string> restoreTool;   // the QuendraJoint.exe to copy as NAME.exe
    bool restoreToolCopy = true;
    bool verify = true;
    bool restoreInfo = true;
    bool log = true;
    bool copySmall = true;
    uint32_t recoveryPieces = 0;  // PAR2 recovery files for this many lost files of the set
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedSplitOptions {
    SplitOptions options;
    std::string error;  // empty when the command line is usable
};

ParsedSplitOptions ParseSplitOptions(const std::vector<std::string>& arguments);

// A split size in MB from a number (1 to 65536) or a preset's name (cd650, cd700, dvd, dvd-dl, fat32).
std::optional<int64_t> SplitSizeMB(const std::string& text);

std::string SplitUsageText();

}  // namespace quendra::posix

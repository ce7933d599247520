// quendra-restore's command line: options in the usual long and short forms, in any order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendra::posix {

struct Options {
    std::string set;  // SET.001, SET.tcm or SET as given
    std::optional<std::string> outputFolder;
    std::optional<std::string> password;
    std::optional<std::string> passwordFile;  // "-" reads standard input
    bool verify = false;
    bool deleteSet = false;  // implies verify: the set goes only after a verified join
    bool force = false;
    bool check = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is usable
};

// The arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string UsageText();

}  // namespace quendra::posix

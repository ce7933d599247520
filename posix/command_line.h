// GNU-style command lines of the native tools: long options (--name, --name=value), short ones that
// may be grouped (-qo DIR, -oDIR), "--" before operands that begin with "-", in any order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::posix {

enum class Takes { Nothing, Value };

struct OptionSpec {
    std::string_view longName;
    char shortName;  // 0 when there is none
    Takes takes;
};

struct GivenOption {
    const OptionSpec* spec = nullptr;
    std::string value;  // empty for an option without a value
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
    std::string error;  // empty when the line is usable
};

// The arguments after the program name, against the program's options.
CommandLine ParseCommandLine(std::span<const OptionSpec> specs, const std::vector<std::string>& arguments);

}  // namespace quendra::posix

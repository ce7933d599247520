/*
 * Sorts arguments into options and operands against a table of known options, stopping at the
 * first error. The options found point into the caller's table, which must outlive the result.
 */
#include "posix/command_line.h"

#include "posix/messages.h"

namespace quendra::posix {

namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
    for (const OptionSpec& spec : specs)
        if (spec.longName == name) return &spec;
    return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char letter) {
    for (const OptionSpec& spec : specs)
        if (spec.shortName != 0 && spec.shortName == letter) return &spec;
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const OptionSpec> specs, const std::vector<std::string>& arguments) {
    CommandLine line;
    // What was gathered before the error is returned with it, so callers must check error first.
    auto fail = [&line](std::string text) {
        line.error = std::move(text);
        return line;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty argument count as operands.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        std::optional<std::string> attached;
        std::string shown = argument;
        if (argument[1] == '-') {
            const size_t equals = argument.find('=');
            // For "--out=x" the equals sign is at 5, so 3 characters from position 2 give "out".
            spec = FindLong(specs, std::string_view(argument).substr(
                                       2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                shown = argument.substr(0, equals);
            }
            // Also refuses "--name=", since attached is set even when its text is empty.
            if (spec && spec->takes == Takes::Nothing && attached) return fail(Text<Msg::TakesNoValue>(shown));
        } else {
            // Walks a group such as "-qoDIR": q is stored at once, then o takes the rest, "DIR",
            // and ends the walk. In "-qo DIR" nothing is attached, so the next argument serves as
            // the value.
            for (size_t k = 1; k < argument.size(); ++k) {
                spec = FindShort(specs, argument[k]);
                if (!spec) return fail(Text<Msg::UnknownOption>(std::string("-") + argument[k]));
                if (spec->takes == Takes::Value) {
                    if (k + 1 < argument.size()) attached = argument.substr(k + 1);
                    shown = std::string("-") + argument[k];
                    break;
                }
                // The last letter is left to the common push below; storing it here would list it
                // twice.
                if (k + 1 < argument.size()) line.options.push_back({spec, std::string()});
            }
        }
        if (!spec) return fail(Text<Msg::UnknownOption>(shown));
        std::string value;
        if (spec->takes == Takes::Value) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                // Taken whatever it looks like, even "--" or another option; the increment keeps
                // it from being parsed again.
                value = arguments[++i];
            } else {
                return fail(Text<Msg::NeedsValue>(shown));
            }
            if (value.empty()) return fail(Text<Msg::EmptyValue>(shown));
        }
        line.options.push_back({spec, value});
    }
    return line;
}

}  // namespace quendra::posix

/*
 * Turns the argument list into an Options value or an error text, and supplies the help text.
 * ParseCommandLine splits the arguments by the table here, Apply carries each option given into
 * its field, and ParseOptions then refuses combinations that cannot work together. A refusal comes
 * back as text in error, beside the options read so far.
 */
#include "posix/options.h"

#include <string_view>

#include "posix/command_line.h"
#include "posix/messages.h"

namespace quendra::posix {

namespace {

// Each long name needs its branch in Apply: one without a branch would be accepted and then do
// nothing.
constexpr OptionSpec kOptions[] = {
    {"output", 'o', Takes::Value},  {"password", 0, Takes::Value},     {"password-file", 0, Takes::Value},
    {"verify", 0, Takes::Nothing},  {"delete-set", 0, Takes::Nothing}, {"force", 0, Takes::Nothing},
    {"check", 0, Takes::Nothing},   {"quiet", 'q', Takes::Nothing},    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
};

void Apply(Options& options, const OptionSpec& spec, const std::string& value) {
    const std::string_view name = spec.longName;
    if (name == "output")
        options.outputFolder = value;
    else if (name == "password")
        options.password = value;
    else if (name == "password-file")
        options.passwordFile = value;
    else if (name == "verify")
        options.verify = true;
    else if (name == "delete-set")
        options.deleteSet = options.verify = true;
    else if (name == "force")
        options.force = true;
    else if (name == "check")
        options.check = true;
    else if (name == "quiet")
        options.quiet = true;
    else if (name == "help")
        options.help = true;
    else if (name == "version")
        options.version = true;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    const CommandLine line = ParseCommandLine(kOptions, arguments);
    if (!line.error.empty()) return fail(line.error);
    // Applied in the order of line.options, so the later of two --output entries stands.
    for (const GivenOption& given : line.options) Apply(options, *given.spec, given.value);
    const std::vector<std::string>& operands = line.operands;

    // Help and version need no set, so they leave before the operand checks; a command line that
    // could not be parsed has already been refused.
    if (options.help || options.version) return parsed;
    if (operands.empty()) return fail(Text<Msg::NoSetGiven>());
    if (operands.size() > 1) return fail(Text<Msg::OneSetOnly>(operands[1]));
    options.set = operands[0];
    if (options.password && options.passwordFile) return fail(Text<Msg::PasswordOptionsTogether>());
    if (options.check && (options.deleteSet || options.force || options.outputFolder))
        return fail(Text<Msg::CheckWithWriting>());
    // The verification reads the whole restored file back, which standard output cannot give.
    if (options.outputFolder == "-" && (options.verify || options.force))
        return fail(Text<Msg::StandardOutputRefuses>());
    return parsed;
}

std::string UsageText() {
    return Text<Msg::RestoreHelp>();
}

}  // namespace quendra::posix

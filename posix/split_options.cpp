/*
 * Turns the argument list into a SplitOptions or one error text. ParseCommandLine splits the
 * arguments by the kOptions table, then ParseSplitOptions takes the given options one after
 * another, checks their values and overwrites the defaults. Checks that depend on several options
 * wait until the loop is done, so the order on the command line does not matter to them. The first
 * error ends the parsing.
 */
#include "posix/split_options.h"

#include <string_view>

#include "posix/command_line.h"
#include "posix/messages.h"

namespace quendra::posix {

namespace {

constexpr int64_t kLargestSplitMB = 65536;

// A 0 stands where an option has no short letter. ParseSplitOptions compares the long names as
// text, so a new row needs a branch there as well, or the option is accepted without effect.
constexpr OptionSpec kOptions[] = {
    {"size", 's', Takes::Value},          {"output", 'o', Takes::Value},     {"cipher", 'c', Takes::Value},
    {"password-file", 0, Takes::Value},   {"restore-tool", 0, Takes::Value}, {"no-restore-tool", 0, Takes::Nothing},
    {"no-verify", 0, Takes::Nothing},     {"no-info", 0, Takes::Nothing},    {"no-log", 0, Takes::Nothing},
    {"no-copy-small", 0, Takes::Nothing}, {"recovery", 'r', Takes::Value}, {"quiet", 'q', Takes::Nothing},    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
};

struct Preset {
    std::string_view name;
    int64_t megabytes;
};
// The main program's media presets by name.
constexpr Preset kPresets[] = {{"cd650", 650}, {"cd700", 700}, {"dvd", 4482}, {"dvd-dl", 8106}, {"fat32", 4096}};

// The names must match exactly, in lower case; nullopt means an unknown name, which the caller
// reports.
std::optional<CipherKind> CipherOf(const std::string& text) {
    if (text == "auto") return CipherKind::Auto;
    if (text == "blowfish") return CipherKind::Blowfish;
    if (text == "camellia") return CipherKind::Camellia;
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> SplitSizeMB(const std::string& text) {
    for (const Preset& preset : kPresets)
        if (preset.name == text) return preset.megabytes;
    // Six digits at most keep std::stoll from throwing, and a sign, a space or a unit is refused.
    // "70000" passes here and fails the range check below; "0000700" is already too long.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int64_t value = std::stoll(text);
    if (value < 1 || value > kLargestSplitMB) return std::nullopt;
    return value;
}

ParsedSplitOptions ParseSplitOptions(const std::vector<std::string>& arguments) {
    ParsedSplitOptions parsed;
    SplitOptions& options = parsed.options;
    // The error is stored in parsed itself and a copy is returned, so the options read up to then
    // go along with it; callers must look at error first.
    auto fail = [&parsed](std::string text) {
        parsed.error = std::move(text);
        return parsed;
    };
    const CommandLine line = ParseCommandLine(kOptions, arguments);
    if (!line.error.empty()) return fail(line.error);
    // A repeated option overwrites the earlier value: sizes 700 and then dvd leave 4482.
    for (const GivenOption& given : line.options) {
        const std::string_view name = given.spec->longName;
        const std::string& value = given.value;
        if (name == "size") {
            const std::optional<int64_t> size = SplitSizeMB(value);
            if (!size) return fail(Text<Msg::SplitSizeRange>(value));
            options.splitMB = *size;
        } else if (name == "output") {
            options.outputFolder = value;
        } else if (name == "cipher") {
            options.cipher = CipherOf(value);
            if (!options.cipher) return fail(Text<Msg::CipherNames>(value));
        } else if (name == "password-file") {
            options.passwordFile = value;
        } else if (name == "restore-tool") {
            options.restoreTool = value;
        } else if (name == "no-restore-tool") {
            options.restoreToolCopy = false;
        } else if (name == "no-verify") {
            options.verify = false;
        } else if (name == "no-info") {
            options.restoreInfo = false;
        } else if (name == "recovery") {
            // One or two digits, so the value lies between 0 and 99 and std::stoul cannot throw.
            if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos)
                return fail(Text<Msg::RecoveryRange>(value));
            options.recoveryPieces = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "no-log") {
            options.log = false;
        } else if (name == "no-copy-small") {
            options.copySmall = false;
        } else if (name == "quiet") {
            options.quiet = true;
        } else if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        }
    }
    // Help and version need no source, so they leave before that check. A bad option value has
    // already failed in the loop, even beside --help.
    if (options.help || options.version) return parsed;
    if (line.operands.empty()) return fail(Text<Msg::NoSourceGiven>());
    options.sources = line.operands;
    // Without a cipher the password would go unused and the pieces would be plain, so the
    // combination is refused.
    if (options.passwordFile && !options.cipher) return fail(Text<Msg::PasswordFileNeedsCipher>());
    return parsed;
}

std::string SplitUsageText() {
    return Text<Msg::SplitHelp>();
}

}  // namespace quendra::posix

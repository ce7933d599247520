/*
 * Turns the runner's raw command line into settings of a SplitJob plus a priority index. After the
 * line is cut into tokens, one pass classifies each dash token, applies it first as a switch and
 * then, for some options, with the following token as its value; the other tokens name the
 * destination folder and then the sources. The job is changed in place, so settings that no token
 * touches keep what the caller put there. Two separate mappings turn an index into a run priority
 * and available memory into a buffer size.
 */
#include "runner/command_line.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "shared/format.h"

namespace quendra::runner {

namespace {

// The option letter is the character after the dash; anything after it does not count, except
// the "p" of -dp, which must be lower case.
enum class Option { None, Activate, RestoreTool, Close, Progress, ProgressAt, Overwrite, RestoreInfo, Log,
                    Messages, CreateFolder, CopySmall, Priority, SkipIdentical, SplitSize, Buffer, Recursive,
                    Verify, Encrypt, Recovery };

Option OptionOf(const std::wstring& token) {
    if (token.size() < 2) return Option::None;
    switch (std::towlower(token[1])) {
    case L'a': return Option::Activate;
    case L'b': return Option::RestoreTool;
    case L'c': return Option::Close;
    // With "-DP 10,20" the capital P makes this plain Progress, which takes no value, so "10,20"
    // is then read as a folder or source.
    case L'd': return token.size() >= 3 && token[2] == L'p' ? Option::ProgressAt : Option::Progress;
    case L'e': return Option::Overwrite;
    case L'k': return Option::RestoreInfo;
    case L'l': return Option::Log;
    case L'm': return Option::Messages;
    case L'n': return Option::CreateFolder;
    case L'o': return Option::CopySmall;
    case L'p': return Option::Priority;
    case L'q': return Option::SkipIdentical;
    case L's': return Option::SplitSize;
    case L't': return Option::Buffer;
    case L'u': return Option::Recursive;
    case L'v': return Option::Verify;
    case L'w': return Option::Encrypt;
    case L'x': return Option::Recovery;
    default: return Option::None;
    }
}

// Must agree with the cases of ApplyValue: an option listed only here would swallow the next token
// without effect.
bool TakesValue(Option option) {
    switch (option) {
    case Option::Close:
    case Option::ProgressAt:
    case Option::Priority:
    case Option::SplitSize:
    case Option::Buffer:
    case Option::Encrypt:
    case Option::Recovery: return true;
    default: return false;
    }
}

// One "%d" of a scanf pattern: blanks, a sign, digits. Returns false (and moves nothing) when
// there are no digits, which is where scanf stops assigning.
bool ScanNumber(std::wstring_view& text, std::int32_t& value) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    // For " -12,5" the number starts at 1, its digits at 2 and end at 4, so "-12" is parsed and
    // ",5" is left for the caller. A sign without digits fails with the text untouched.
    size_t digits = i;
    if (digits < text.size() && (text[digits] == L'+' || text[digits] == L'-')) ++digits;
    size_t end = digits;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
    if (end == digits) return false;
    value = ParseLeadingInt32(text.substr(i, end - i));
    text.remove_prefix(end);
    return true;
}

// "%d,%d": a number that does not parse leaves its field, and every field after it, unchanged.
void ScanPosition(std::wstring_view text, std::int32_t& left, std::int32_t& top) {
    if (!ScanNumber(text, left)) return;
    // The comma must follow the first number directly: "100 ,50" sets only left, while "100, 50"
    // sets both because ScanNumber skips leading blanks.
    if (text.empty() || text.front() != L',') return;
    text.remove_prefix(1);
    ScanNumber(text, top);
}

void ApplyValue(Option option, const std::wstring& value, SplitJob& job, int& priority) {
    switch (option) {
    case Option::Close: job.closeSeconds = ParseLeadingInt32(value); break;
    case Option::ProgressAt: ScanPosition(value, job.windowLeft, job.windowTop); break;
    case Option::Priority: priority = ParseLeadingInt32(value); break;
    case Option::SplitSize: job.splitSize = ParseLeadingInt32(value); break;
    case Option::Buffer: job.bufferMB = ParseLeadingInt32(value); break;
    case Option::Encrypt: job.cipherKind = ParseLeadingInt32(value); break;
    // A negative count becomes 0; the other values are stored as parsed, with no range check here.
    case Option::Recovery: job.recoveryPieces = std::max(0, ParseLeadingInt32(value)); break;
    default: break;
    }
}

// Runs for options with a value too, so "-w" as the last token still turns encryption on and
// leaves cipherKind as it was.
void ApplyFlag(Option option, SplitJob& job) {
    switch (option) {
    case Option::Activate: job.activateWindow = false; break;
    case Option::RestoreTool: job.makeRestoreTool = true; break;
    case Option::Progress:
    case Option::ProgressAt: job.showProgress = true; break;
    case Option::Overwrite: job.confirmOverwrite = true; break;
    case Option::RestoreInfo: job.writeRestoreInfo = true; break;
    case Option::Log: job.writeLog = true; break;
    case Option::Messages: job.showMessages = false; break;
    case Option::CreateFolder: job.createDestination = true; break;
    case Option::CopySmall: job.copySmallAsIs = true; break;
    case Option::SkipIdentical: job.skipIdentical = true; break;
    // Recursive also switches on what -n does, creating the destination.
    case Option::Recursive: job.recursive = job.createDestination = true; break;
    case Option::Verify: job.verifyAfter = true; break;
    case Option::Encrypt: job.encrypt = true; break;
    default: break;
    }
}

}  // namespace

std::vector<std::wstring> RunnerTokens(std::wstring_view rawCommandLine) {
    return SplitFields(rawCommandLine, L' ', L'"', std::numeric_limits<std::size_t>::max());
}

int ParseRunnerCommandLine(const std::vector<std::wstring>& tokens, SplitJob& job) {
    // Without -p the result stays 0, which PriorityForIndex maps to Idle, not Normal.
    int priority = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::wstring& token = tokens[i];
        if (token.empty()) continue;
        if (token[0] != L'-') {
            // The first plain token becomes the destination only while the job has none; if the
            // caller has already set one, every plain token is a source.
            if (job.destinationFolder.empty()) {
                job.destinationFolder = token;
            } else {
                job.sources.push_back(token);
            }
            continue;
        }
        const Option option = OptionOf(token);
        ApplyFlag(option, job);
        // The next token is consumed whatever it holds, even a dash: in "-s -v" the "-v" is taken
        // as the split size and verification stays off.
        if (TakesValue(option) && i + 1 < tokens.size()) ApplyValue(option, tokens[++i], job, priority);
    }
    return priority;
}

RunPriority PriorityForIndex(int index) {
    switch (index) {
    case 0: return RunPriority::Idle;
    case 1: return RunPriority::BelowNormal;
    case 3: return RunPriority::AboveNormal;
    case 4: return RunPriority::High;
    // Index 2 and anything out of range, such as 9 or -1, end up here.
    default: return RunPriority::Normal;
    }
}

std::int32_t BufferSizeForMemory(std::int64_t availableMB) {
    // Takes 5 percent, rounded down: 40 gives 2, 1000 gives 50, and 2000 gives 100, which is
    // capped at 64. Below 40 the share counts as 0 and the fixed size 4 is returned.
    std::int64_t size = availableMB >= 40 ? static_cast<std::int64_t>(static_cast<double>(availableMB) * 0.05) : 0;
    if (size < 1) return 4;
    if (size > 64) return 64;
    return static_cast<std::int32_t>(size);
}

}  // namespace quendra::runner

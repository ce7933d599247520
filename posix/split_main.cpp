// quendra-split: makes on Linux the split sets that the Windows tools make and restore.
#include <limits.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "posix/console.h"
#include "posix/messages.h"
#include "posix/split_options.h"
#include "posix/split_run.h"
#include "posix/terminal.h"

namespace quendra::posix {

namespace {

constexpr const char* kProgram = "quendra-split";
constexpr int64_t kMegabyte = 1048576;

// The handler makes this one call and prints nothing, since stdio must not be used while a signal
// is handled; Main prints the message once RunSplit has returned Interrupted.
void OnSignal(int) {
    RequestSplitInterrupt();
}

// Returns the exit code, so that Main can leave with "return Usage(...)". The error may quote an
// argument from the command line, hence it goes through Escaped before it reaches the terminal.
int Usage(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s\n", kProgram, Escaped(error).c_str(), Text<Msg::SeeHelp>(kProgram).c_str());
    return static_cast<int>(SplitExit::Usage);
}

// QuendraJoint.exe ships beside this program in the tarball; an installed one lies in share/quendra.
std::string RestoreToolBesideProgram() {
    // readlink does not end the path with a zero, so its length is taken from n.
    char path[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return "QuendraJoint.exe";
    const std::string program(path, static_cast<size_t>(n));
    // The slash is kept: "/opt/q/quendra-split" gives "/opt/q/". Without a slash npos + 1 wraps to
    // 0 and the folder is empty.
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    const std::string beside = folder + "QuendraJoint.exe";
    if (access(beside.c_str(), R_OK) == 0) return beside;
    const std::string installed = folder + "../share/quendra/QuendraJoint.exe";
    // When neither file is readable the path beside the program is returned all the same, so a
    // result does not prove that the tool exists.
    return access(installed.c_str(), R_OK) == 0 ? installed : beside;
}

// A failed prompt and two differing entries both give nullopt; Main shows the same message for
// either.
std::optional<std::string> AskPassword() {
    const std::optional<std::string> first = PromptPassword(Text<Msg::PasswordPrompt>());
    if (!first) return std::nullopt;
    const std::optional<std::string> second = PromptPassword(Text<Msg::PasswordAgainPrompt>());
    if (!second || *second != *first) return std::nullopt;
    return first;
}

int Main(int argc, char** argv) {
    // The system's error texts and ours in the user's language; numbers and the rest stay as they are.
    setlocale(LC_CTYPE, "");
    // This has to come before the parsing, because the parser already builds its error texts in
    // the chosen language.
    UseLanguage(UsersLanguage(setlocale(LC_MESSAGES, "")));
    const ParsedSplitOptions parsed = ParseSplitOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return Usage(parsed.error);
    const SplitOptions& options = parsed.options;
    if (options.help) {
        std::fputs(SplitUsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, QUENDRA_VERSION);
        return 0;
    }

    SplitRequest request;
    request.sources = options.sources;
    request.outputFolder = options.outputFolder;
    if (request.outputFolder.back() != '/') request.outputFolder += '/';
    // 1024 MB become 1073741824 bytes; the largest size, 65536 MB, needs 37 bits, hence the 64-bit
    // factor.
    request.splitSize = options.splitMB * kMegabyte;
    request.cipher = options.cipher;
    if (options.cipher) {
        const std::optional<std::string> password =
            options.passwordFile ? ReadPasswordFile(*options.passwordFile) : AskPassword();
        if (!password) {
            return Usage(options.passwordFile ? Text<Msg::PasswordFileUnreadable>(*options.passwordFile)
                                              : Text<Msg::PasswordNotRead>());
        }
        std::string reason;
        const std::optional<std::string> keyText = SplitKeyText(*password, reason);
        if (!keyText) return Usage(reason);
        request.keyText = *keyText;
    }
    request.restoreTool = options.restoreToolCopy;
    request.restoreToolPath = options.restoreTool.value_or(RestoreToolBesideProgram());
    request.verify = options.verify;
    request.restoreInfo = options.restoreInfo;
    request.log = options.log;
    request.copySmall = options.copySmall;
    request.recoveryPieces = options.recoveryPieces;

    // Caught only from here on, so a signal during the parsing or the password prompts does not
    // count as a request to interrupt the split.
    CatchSignals(OnSignal);
    ConsoleReport report(kProgram, options.quiet, !options.quiet && isatty(STDERR_FILENO));
    const SplitExit code = RunSplit(request, report);
    if (code == SplitExit::Interrupted) std::fprintf(stderr, "%s: %s\n", kProgram, Text<Msg::Interrupted>().c_str());
    return static_cast<int>(code);
}

}  // namespace

}  // namespace quendra::posix

int main(int argc, char** argv) {
    return quendra::posix::Main(argc, argv);
}

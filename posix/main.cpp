// quendra-restore: restores a split set made on Windows, on Linux and macOS.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix/console.h"
#include "posix/messages.h"
#include "posix/options.h"
#include "posix/restore_run.h"
#include "posix/set_files.h"
#include "posix/terminal.h"
#include "posix/test_switch.h"

namespace quendra::posix {

namespace {

constexpr const char* kProgram = "quendra-restore";

void OnSignal(int) {
    // Runs in the middle of whatever the signal broke into, so only async-signal-safe work may be
    // added here; the message waits until RunRestore has returned.
    RequestInterrupt();
}

int Usage(const std::string& error) {
    // The error can quote the command line, so it is escaped before it reaches the terminal.
    std::fprintf(stderr, "%s: %s\n%s\n", kProgram, Escaped(error).c_str(), Text<Msg::SeeHelp>(kProgram).c_str());
    return static_cast<int>(ExitCode::Usage);
}

int Main(int argc, char** argv) {
    // The system's error texts and ours in the user's language; numbers and the rest stay as they are.
    setlocale(LC_CTYPE, "");
    // Comes before ParseOptions, as any text built earlier would be in the initial Japanese.
    UseLanguage(UsersLanguage(setlocale(LC_MESSAGES, "")));
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return Usage(parsed.error);
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, QUENDRA_VERSION);
        return 0;
    }

    RestoreRequest request;
    const std::optional<SetLocation> set = LocateSet(options.set);
    if (!set) return Usage(Text<Msg::SetNameUnreadable>(options.set));
    request.set = *set;
    request.toStandardOutput = options.outputFolder == "-";
    request.outputFolder = options.outputFolder.value_or(set->folder);
    // /data becomes /data/ and /data/ stays. back() needs a folder that is not empty.
    if (request.outputFolder.back() != '/') request.outputFolder += '/';
    request.password = options.password;
    if (options.passwordFile) {
        request.password = ReadPasswordFile(*options.passwordFile);
        if (!request.password) return Usage(Text<Msg::PasswordFileUnreadable>(*options.passwordFile));
    }
    request.verify = options.verify;
    request.deleteSet = options.deleteSet;
    request.force = options.force;
    request.checkOnly = options.check;
    request.holdAfterPiece = HoldAfterPieceSwitch();

    // Done before RunRestore, so a signal during the run reaches OnSignal instead of ending the
    // process at once.
    CatchSignals(OnSignal);
    // The bar needs a terminal on standard error and no --quiet. Notes move to standard error when
    // the restored data take standard output.
    ConsoleReport report(kProgram, options.quiet, !options.quiet && isatty(STDERR_FILENO), request.toStandardOutput);
    // The prompt is passed as a callback, so the password is asked for only if the run calls it.
    const ExitCode code = RunRestore(request, report, [] { return PromptPassword(Text<Msg::PasswordPrompt>()); });
    // Printed past the report, so it shows with --quiet too.
    if (code == ExitCode::Interrupted) std::fprintf(stderr, "%s: %s\n", kProgram, Text<Msg::Interrupted>().c_str());
    return static_cast<int>(code);
}

}  // namespace

}  // namespace quendra::posix

int main(int argc, char** argv) {
    return quendra::posix::Main(argc, argv);
}

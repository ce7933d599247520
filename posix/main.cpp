// quendra-restore: restores a split set made on Windows, on Linux and macOS.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "posix/options.h"
#include "posix/restore_run.h"
#include "posix/set_files.h"
#include "posix/terminal.h"
#include "posix/test_switch.h"

namespace quendra::posix {

namespace {

constexpr const char* kProgram = "quendra-restore";

class ConsoleReport : public RestoreReport {
public:
    ConsoleReport(bool quiet, bool progress) : quiet_(quiet), bar_(progress) {}

    void Error(const std::string& file, const std::string& text) override {
        bar_.Finish();
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), text.c_str());
    }
    void Note(const std::string& text) override {
        if (quiet_) return;
        bar_.Finish();
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    void StartPass(const std::string& label, int64_t totalBytes) override { bar_.Start(label, totalBytes); }
    void Advance(int64_t doneBytes) override { bar_.Update(doneBytes); }
    void EndPass() override { bar_.Finish(); }

private:
    bool quiet_;
    ProgressBar bar_;
};

void OnSignal(int) {
    RequestInterrupt();
}

// No SA_RESTART: a blocked read returns, so the run stops promptly and removes its temporary file.
void CatchSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s --help で使い方を表示します\n", kProgram, error.c_str(), kProgram);
    return static_cast<int>(ExitCode::Usage);
}

int Main(int argc, char** argv) {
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
    if (!set) return Usage("分割セットの名前を読み取れません: " + options.set);
    request.set = *set;
    request.outputFolder = options.outputFolder.value_or(set->folder);
    if (request.outputFolder.back() != '/') request.outputFolder += '/';
    request.password = options.password;
    if (options.passwordFile) {
        request.password = ReadPasswordFile(*options.passwordFile);
        if (!request.password) return Usage("パスワードファイルを読めません: " + *options.passwordFile);
    }
    request.verify = options.verify;
    request.deleteSet = options.deleteSet;
    request.force = options.force;
    request.checkOnly = options.check;
    request.holdAfterPiece = HoldAfterPieceSwitch();

    CatchSignals();
    ConsoleReport report(options.quiet, !options.quiet && isatty(STDERR_FILENO));
    const ExitCode code = RunRestore(request, report, [] { return PromptPassword("パスワード: "); });
    if (code == ExitCode::Interrupted) std::fprintf(stderr, "%s: 中断しました\n", kProgram);
    return static_cast<int>(code);
}

}  // namespace

}  // namespace quendra::posix

int main(int argc, char** argv) {
    return quendra::posix::Main(argc, argv);
}

// QuendraRun: one split job from the command line to the exit code.
#include <windows.h>

#include <cstdlib>

#include "runner/command_line.h"
#include "runner/runner_messages.h"
#include "runner/split_engine.h"
#include "runner/start_up.h"
#include "shared/hand_over.h"

namespace {

// The largest buffer whose byte count still fits the transfer's 32-bit lengths.
constexpr std::int32_t kMaxBufferMB = 2047;

int BadCommandLine() {
    quendra::runner::ShowRunnerNotice(nullptr, L"コマンド引数が間違っています。");
    return quendra::runner::kExitBadCommandLine;
}

int RunJob() {
    using namespace quendra::runner;
    const auto runnerFolder = RunnerFolder();
    if (!runnerFolder) return kExitFailed;
    if (__argc <= 2) return BadCommandLine();

    SplitJob job;
    const int priority = ParseRunnerCommandLine(RunnerTokens(GetCommandLineW()), job);
    job.runnerFolder = *runnerFolder;
    // A destination alone would end as a success that did nothing.
    if (!job.destinationFolder.empty() && job.sources.empty()) return BadCommandLine();
    // An unknown cipher would store nothing of the data yet report success: refuse it up front.
    if (job.encrypt && (job.cipherKind < 0 || job.cipherKind > 2)) return BadCommandLine();
    ApplyRunPriority(priority, job.showMessages);
    if (job.bufferMB <= 0) job.bufferMB = AutomaticBufferSize();
    if (job.bufferMB > kMaxBufferMB) job.bufferMB = kMaxBufferMB;
    if (job.encrypt) job.password = quendra::ReadPasswordHandOver(job.runnerFolder);
    return RunSplitJob(job);
}

}  // namespace

// Whatever ends the job unforeseen, the caller learns that it failed.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return RunJob();
    } catch (...) {
        return quendra::runner::kExitFailed;
    }
}

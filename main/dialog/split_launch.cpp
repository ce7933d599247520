/*
 * Starts the runner and blocks its caller until the exit code is known, while the window messages
 * of the calling thread keep being served between short waits.
 */
#include "main/dialog/split_launch.h"

#include <optional>

#include "main/watch/ui_call.h"
#include "shared/error_text.h"
#include "shared/process_start.h"
#include "shared/run_messages.h"

namespace quendra::app {

bool FitsStartBuffer(const std::wstring& commandLine) {
    // 2023 characters fit and 2024 do not, as the zero takes the last place.
    return commandLine.size() < kStartBufferChars;
}

DWORD RunRunnerAndWait(const std::wstring& commandLine, const std::wstring& startFolder, HWND dialog,
                       const std::function<void()>& onStarted) {
    ProcessStart how;
    how.folder = startFolder.c_str();
    // A longer line is cut here, not refused; FitsStartBuffer tells beforehand.
    const std::optional<StartedProcess> process = StartProcess(commandLine.substr(0, kStartBufferChars - 1), how);
    if (!process) {
        ShowLastError();
        return kExitNotStarted;
    }
    if (onStarted) onStarted();

    DWORD exitCode = STILL_ACTIVE;
    do {
        WaitForSingleObject(process->process.Get(), kWaitStepMs);
        // A failed query ends the loop too, with 99.
        if (!GetExitCodeProcess(process->process.Get(), &exitCode)) exitCode = kExitNotStarted;
        // What waits for this thread runs; a quit request is put back for the program's own loop.
        watch::PumpMessagesFor(0);
        PostThreadMessageW(process->threadId, kMsgQueryPosition, reinterpret_cast<WPARAM>(dialog), 0);
    } while (exitCode == STILL_ACTIVE);
    return exitCode;
}

}  // namespace quendra::app

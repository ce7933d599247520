/*
 * Starts the runner and keeps the caller waiting until it ends, while messages of the waiting
 * thread are still handled. FitsStartBuffer is the check to make beforehand, because a longer
 * command line is cut to the buffer. The result is the runner's exit code, or kExitNotStarted if
 * it did not start or its code could not be read.
 */
#include "main/split_launch.h"

#include <vector>

#include "main/ui_call.h"
#include "shared/error_text.h"
#include "shared/handle.h"
#include "shared/run_messages.h"

namespace quendra::app {

bool FitsStartBuffer(const std::wstring& commandLine) {
    return commandLine.size() < kStartBufferChars;
}

DWORD RunRunnerAndWait(const std::wstring& commandLine, const std::wstring& startFolder, HWND dialog,
                       const std::function<void()>& onStarted) {
    // CreateProcessW may write into the command line, so it gets a copy of its own. The zero fill
    // supplies the terminator.
    std::vector<wchar_t> buffer(kStartBufferChars, L'\0');
    commandLine.copy(buffer.data(), kStartBufferChars - 1);

    STARTUPINFOW startUp{};
    startUp.cb = sizeof(startUp);
    startUp.dwFlags = STARTF_USESHOWWINDOW;
    startUp.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, startFolder.c_str(), &startUp,
                        &process)) {
        ShowLastError();
        return kExitNotStarted;
    }
    KernelHandle processHandle(process.hProcess);
    KernelHandle threadHandle(process.hThread);
    if (onStarted) onStarted();

    DWORD exitCode = STILL_ACTIVE;
    do {
        WaitForSingleObject(processHandle.Get(), kWaitStepMs);
        if (!GetExitCodeProcess(processHandle.Get(), &exitCode)) exitCode = kExitNotStarted;
        // What waits for this thread runs; a quit request is put back for the program's own loop.
        watch::PumpMessagesFor(0);
        // Repeated on each round, because a message posted before the runner's thread has a
        // message queue is lost.
        PostThreadMessageW(process.dwThreadId, kMsgQueryPosition, reinterpret_cast<WPARAM>(dialog), 0);
    } while (exitCode == STILL_ACTIVE);
    return exitCode;
}

}  // namespace quendra::app

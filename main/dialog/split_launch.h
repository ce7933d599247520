// Starting the split runner from the main dialog and waiting for it on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace quendra::app {

// The process start's buffer, its terminating zero included.
inline constexpr size_t kStartBufferChars = 2024;
inline constexpr DWORD kExitNotStarted = 99;
inline constexpr DWORD kWaitStepMs = 250;

bool FitsStartBuffer(const std::wstring& commandLine);

// Starts the command line (its first quoted item is the program) in the start folder, shown
// normally. onStarted runs once the process exists. Then waits in 250 ms steps, running the
// thread's window messages between them and asking the runner each step to report its window
// position to dialog. Returns the exit code; 99 when the start failed (its error box was shown).
DWORD RunRunnerAndWait(const std::wstring& commandLine, const std::wstring& startFolder, HWND dialog,
                       const std::function<void()>& onStarted);

}  // namespace quendra::app

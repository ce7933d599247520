// One running main program at a time: a named mutex says whether another instance runs, and a
// second start brings the first one's window forward (also out of the tray) and ends.
#pragma once

#include <windows.h>

#include <string>

#include "shared/handle.h"

namespace quendra::app {

// The window title the first instance's dialog carries before it sets its own.
inline constexpr wchar_t kInstanceWindowTitle[] = L"Quendra";

class SingleInstance {
public:
    // Creates the mutex named after the program base name, owned by this process.
    explicit SingleInstance(const std::wstring& baseName);
    // True when another instance held the mutex already.
    bool AnotherRuns() const { return anotherRuns_; }

private:
    KernelHandle mutex_;
    bool anotherRuns_ = false;
};

// The first instance's window: the first top-level window in the system's order that carries the
// property named after the program base name, else the first whose title is exactly
// kInstanceWindowTitle; null when there is none.
HWND FindInstanceWindow(const std::wstring& baseName);
// Shows it at its normal place (out of the tray or a minimised state), brings it to the
// foreground, then its last active pop-up (an open message box, say).
void ActivateInstanceWindow(HWND window);

}  // namespace quendra::app

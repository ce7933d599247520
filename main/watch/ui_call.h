// Work handed to the UI thread: a message-only window made on that thread runs calls from other threads
// synchronously, and carries the watch-mode timer.
#pragma once

#include <windows.h>

#include <functional>

namespace quendra::watch {

class UiCaller {
public:
    UiCaller() = default;
    ~UiCaller();
    UiCaller(const UiCaller&) = delete;
    UiCaller& operator=(const UiCaller&) = delete;

    // Creates the window on the calling thread, which becomes the UI thread.
    bool Create();
    HWND Window() const { return window_; }
    bool OnUiThread() const { return GetCurrentThreadId() == uiThread_; }

    // Runs the call on the UI thread and returns when it has run (at once when already there). The
    // caller must hold no lock that the UI thread may wait for.
    void Call(const std::function<void()>& call) const;
    // Queues the call for the UI thread and returns at once.
    void Post(std::function<void()> call) const;
    // The timer's handler runs on the UI thread.
    bool SetTimer(UINT_PTR id, UINT milliseconds, std::function<void()> onTick);
    void KillTimer(UINT_PTR id);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    DWORD uiThread_ = 0;
    std::function<void()> onTick_;
};

// Dispatches the UI thread's waiting messages for about the given time; the waits of the UI thread use
// it so that the threads' synchronous calls go through.
void PumpMessagesFor(unsigned milliseconds);

}  // namespace quendra::watch

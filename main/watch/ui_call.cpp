/*
 * Lets any thread run code on the thread that called Create. Call and Post pass the address of a
 * function object in lParam to a message-only window, and Procedure, running on that window's
 * thread, calls it. Create has to come first: without a window, Call runs the function in place
 * and Post drops it. PumpMessagesFor keeps that thread dispatching while it waits.
 */
#include "main/watch/ui_call.h"

#include <memory>

namespace quendra::watch {

namespace {

constexpr UINT kCallMessage = WM_APP + 1;
constexpr UINT kPostMessage = WM_APP + 2;
constexpr wchar_t kClassName[] = L"QuendraWatchCalls";

}  // namespace

// DestroyWindow works only on the thread that created the window, so the object has to be
// destroyed on the UI thread.
UiCaller::~UiCaller() {
    if (window_) DestroyWindow(window_);
}

bool UiCaller::Create() {
    if (window_) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // a second caller finds the class registered
    // The last argument reaches Procedure in WM_NCCREATE, which is how the static function finds
    // its object.
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, this);
    uiThread_ = GetCurrentThreadId();
    return window_ != nullptr;
}

void UiCaller::Call(const std::function<void()>& call) const {
    if (OnUiThread() || !window_) {
        call();
        return;
    }
    // SendMessageW returns only after Procedure has handled the message, so the address of the
    // caller's object stays valid without a copy.
    SendMessageW(window_, kCallMessage, 0, reinterpret_cast<LPARAM>(&call));
}

void UiCaller::Post(std::function<void()> call) const {
    auto owned = std::make_unique<std::function<void()>>(std::move(call));
    // Ownership passes to the message only once it is queued; if posting fails, the unique_ptr
    // frees the copy and the call never runs.
    if (window_ && PostMessageW(window_, kPostMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

bool UiCaller::SetTimer(UINT_PTR id, UINT milliseconds, std::function<void()> onTick) {
    // There is one handler for all timer ids, so a later SetTimer replaces it for the earlier
    // timers too.
    onTick_ = std::move(onTick);
    return ::SetTimer(window_, id, milliseconds, nullptr) != 0;
}

void UiCaller::KillTimer(UINT_PTR id) {
    ::KillTimer(window_, id);
}

LRESULT CALLBACK UiCaller::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before this one find no object pointer, hence the test of self below.
    // WM_NCCREATE still goes on to DefWindowProcW, whose result lets the creation continue.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<UiCaller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    try {
        switch (message) {
            case kCallMessage:
                (*reinterpret_cast<const std::function<void()>*>(lParam))();
                return 0;
            case kPostMessage: {
                // Takes back the ownership that Post released, so the function is freed even when
                // it throws.
                const std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
                (*call)();
                return 0;
            }
            case WM_TIMER:
                if (self && self->onTick_) self->onTick_();
                return 0;
            default:
                break;
        }
    } catch (...) {
        // No exception crosses into the system.
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PumpMessagesFor(unsigned milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        // Messages sent by other threads, such as those of Call, are delivered inside
        // PeekMessageW. The queue is emptied before the clock is read, so a time of 0 still
        // dispatches what is waiting.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Put back so that the outer message loop sees the quit request as well.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        // Keeps end - now above zero below; the unsigned difference would otherwise wrap to a huge
        // wait.
        if (now >= end) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

}  // namespace quendra::watch

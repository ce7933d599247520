// The restore tool's message box: the owner's title, and button texts of its own.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "restore/restore_procedure.h"
#include "shared/handle.h"

namespace quendra::restore {

namespace {

struct Relabel {
    int id;
    const wchar_t* text;
};
constexpr std::array<Relabel, 3> kRelabels{{{IDYES, L"OK"}, {IDNO, L"NO"}, {IDCANCEL, L"CANCEL"}}};

// The box of the current call, told apart from every other dialog of the thread (the restore dialog
// itself is activated again as the box goes), and the system's texts of its buttons.
struct BoxState {
    HHOOK hook = nullptr;
    HWND box = nullptr;
    bool relabelled = false;
    std::array<std::wstring, kRelabels.size()> saved;
};
thread_local BoxState state;

bool IsDialogWindow(HWND window) {
    wchar_t className[16] = {};
    return GetClassNameW(window, className, 16) > 0 && std::wstring(className) == L"#32770";
}

std::wstring TextOf(HWND window) {
    std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// The box is made first of all windows of the call; its buttons exist from its activation on, and
// they get the system's texts back before the box is destroyed.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && state.box == nullptr && IsDialogWindow(window)) {
        state.box = window;
    } else if (code == HCBT_ACTIVATE && window == state.box && !state.relabelled) {
        for (size_t i = 0; i < kRelabels.size(); ++i) {
            if (HWND button = GetDlgItem(window, kRelabels[i].id)) {
                state.saved[i] = TextOf(button);
                SetWindowTextW(button, kRelabels[i].text);
            }
        }
        state.relabelled = true;
    } else if (code == HCBT_DESTROYWND && window == state.box && state.relabelled) {
        for (size_t i = 0; i < kRelabels.size(); ++i) {
            if (HWND button = GetDlgItem(window, kRelabels[i].id)) SetWindowTextW(button, state.saved[i].c_str());
        }
        state.relabelled = false;
    }
    return CallNextHookEx(state.hook, code, wParam, lParam);
}

const std::wstring& BoxTitle(HWND owner) {
    static const std::wstring title = TextOf(owner);
    return title;
}

}  // namespace

int RestoreMessage(HWND owner, const std::wstring& text, UINT type) {
    const std::wstring& title = BoxTitle(owner);
    // A box shown from inside another keeps the outer one's hook to itself.
    const BoxState outer = state;
    state = BoxState{};
    HookHandle hook(SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId()));
    state.hook = hook.Get();
    const int answer = MessageBoxW(owner, text.c_str(), title.c_str(), type);
    state = outer;
    return answer;
}

}  // namespace quendra::restore

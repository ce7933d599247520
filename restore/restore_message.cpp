// The restore tool's message box: the owner's title, and button texts of its own.
#include <windows.h>

#include <string>
#include <vector>

#include "restore/restore_procedure.h"
#include "shared/handle.h"

namespace quendra::restore {

namespace {

thread_local HHOOK activationHook = nullptr;

void Relabel(HWND box, int id, const wchar_t* text) {
    if (HWND button = GetDlgItem(box, id)) SetWindowTextW(button, text);
}

// The box exists only from its activation on, so its buttons are relabelled there.
LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        if (GetClassNameW(box, className, 16) > 0 && std::wstring(className) == L"#32770") {
            Relabel(box, IDYES, L"OK");
            Relabel(box, IDNO, L"NO");
            Relabel(box, IDCANCEL, L"CANCEL");
        }
    }
    return CallNextHookEx(activationHook, code, wParam, lParam);
}

const std::wstring& BoxTitle(HWND owner) {
    static const std::wstring title = [owner] {
        std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(owner)) + 1, L'\0');
        GetWindowTextW(owner, buffer.data(), static_cast<int>(buffer.size()));
        return std::wstring(buffer.data());
    }();
    return title;
}

}  // namespace

int RestoreMessage(HWND owner, const std::wstring& text, UINT type) {
    const std::wstring& title = BoxTitle(owner);
    HookHandle hook(SetWindowsHookExW(WH_CBT, ActivationHook, nullptr, GetCurrentThreadId()));
    activationHook = hook.Get();
    const int answer = MessageBoxW(owner, text.c_str(), title.c_str(), type);
    activationHook = nullptr;
    return answer;
}

}  // namespace quendra::restore

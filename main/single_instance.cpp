/*
 * Detects an already running instance through a named mutex, then finds its window and brings it
 * to the front. The same base name serves as mutex name and as the window property that marks an
 * instance window. A window without the property still counts if its title equals
 * kInstanceWindowTitle.
 */
#include "main/single_instance.h"

namespace quendra::app {

namespace {

constexpr int kTitleChars = 1024;

struct Search {
    const std::wstring* baseName;
    HWND found = nullptr;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    // TRUE lets the enumeration go on; FALSE below ends it at the first match.
    if (!IsInstanceWindow(window, *search->baseName)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

SingleInstance::SingleInstance(const std::wstring& baseName) {
    mutex_.Attach(CreateMutexW(nullptr, TRUE, baseName.c_str()));
    // CreateMutexW also succeeds for an existing mutex, so only the last error tells the two
    // apart. It has to be read before another system call replaces it.
    anotherRuns_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

bool IsInstanceWindow(HWND window, const std::wstring& baseName) {
    if (GetPropW(window, baseName.c_str()) != nullptr) return true;
    wchar_t title[kTitleChars + 1] = {};
    GetWindowTextW(window, title, kTitleChars + 1);
    return std::wstring(title) == kInstanceWindowTitle;
}

HWND FindInstanceWindow(const std::wstring& baseName) {
    Search search{&baseName};
    EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ActivateInstanceWindow(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(window, &placement);
    placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(window, &placement);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    // If a dialog is open over the window, that dialog must get the input; without one this is the
    // window itself.
    SetForegroundWindow(GetLastActivePopup(window));
}

}  // namespace quendra::app

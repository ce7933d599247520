/*
 * Claims a mutex named after the program, and finds and shows the window of an instance that is
 * already there.
 */
#include "main/frame/single_instance.h"

namespace quendra::app {

namespace {

constexpr int kTitleChars = 1024;

struct Search {
    const std::wstring* baseName;
    HWND byProperty = nullptr;
    HWND byTitle = nullptr;
};

bool HasTitle(HWND window, const wchar_t* expected) {
    wchar_t title[kTitleChars + 1] = {};
    GetWindowTextW(window, title, kTitleChars + 1);
    return std::wstring(title) == expected;
}

BOOL CALLBACK CheckWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (GetPropW(window, search->baseName->c_str()) != nullptr) {
        // A property match is final and ends the enumeration; a title match lets it go on, since a
        // later window may carry the property.
        search->byProperty = window;
        return FALSE;
    }
    if (!search->byTitle && HasTitle(window, kInstanceWindowTitle)) search->byTitle = window;
    return TRUE;
}

}  // namespace

SingleInstance::SingleInstance(const std::wstring& baseName) {
    mutex_.Attach(CreateMutexW(nullptr, TRUE, baseName.c_str()));
    // CreateMutexW returns a handle in both cases, so only the last error tells a new mutex from
    // an existing one.
    anotherRuns_ = GetLastError() == ERROR_ALREADY_EXISTS;
}

HWND FindInstanceWindow(const std::wstring& baseName) {
    // The property is the surer sign: a message box of any program may carry the bare title.
    Search search{&baseName};
    EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    return search.byProperty ? search.byProperty : search.byTitle;
}

void ActivateInstanceWindow(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // Reading the placement first keeps the stored normal position; just the show state is
    // replaced.
    GetWindowPlacement(window, &placement);
    placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(window, &placement);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    SetForegroundWindow(GetLastActivePopup(window));
}

}  // namespace quendra::app

// Quendra: the main dialog, run modally as the program's main window.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <vector>

#include "main/main_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The drop edits resolve shell links through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<wchar_t> folder(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    quendra::app::MainDialog dialog(std::wstring(folder.data(), length));
    dialog.Run(instance);
    CoUninitialize();
    return 0;
}

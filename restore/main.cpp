// QuendraJoint's entry: the job from the tool's own file name and command line, then either the
// restore dialog or a restore without any dialog whose result is the exit code.
#include <objbase.h>
#include <ole2.h>
#include <windows.h>

#include <clocale>
#include <string>
#include <vector>

#include "restore/command_line.h"
#include "restore/restore_dialog.h"
#include "restore/restore_job.h"
#include "restore/restore_procedure.h"
#include "restore/restore_res.h"
#include "restore/text_files.h"
#include "shared/codepage.h"
#include "shared/error_text.h"
#include "shared/resource_text.h"
#include "shared/version_info.h"

namespace quendra::restore {

namespace {

// The log and the text files follow the user's code page.
void SetRuntimeLocale() {
    wchar_t country[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SABBREVCTRYNAME, country, 16) > 0) _wsetlocale(LC_ALL, country);
}

struct StartUp {
    RestoreJob* job = nullptr;
};

LRESULT CALLBACK HiddenWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* startUp = static_cast<StartUp*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (!startUp->job->commandLineMode) {
                // The dialog runs while OLE is initialised (its drop target needs it); the window
                // goes with it.
                RunRestoreDialog(*startUp->job, window);
                return -1;
            }
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateHiddenWindow(HINSTANCE instance, StartUp& startUp) {
    const std::wstring caption = ResourceText(instance, IDS_RESTORE_CAPTION);
    const std::wstring className = ResourceText(instance, IDS_RESTORE_CLASS);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = HiddenWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_RESTORE));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.c_str();
    RegisterClassExW(&windowClass);

    CoInitialize(nullptr);
    OleInitialize(nullptr);
    HWND window = CreateWindowExW(0, className.c_str(), caption.c_str(), WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &startUp);
    OleUninitialize();
    CoUninitialize();
    return window;
}

int Run(HINSTANCE instance) {
    SetRuntimeLocale();

    std::vector<wchar_t> path(kProgramPathChars, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        ShowLastError();
        return 0;
    }
    RestoreJob job = JobForProgram(std::wstring(path.data(), length));
    job.setNameAnsi = WideToAnsi(job.setName).value_or(std::string());
    if (const auto version = ReadVersionInfo()) job.versionText = version->versionText;

    ParseRestoreCommandLine(GetCommandLineW(), job, ReadFileStart);
    if (!job.commandLineMode) ApplyDialogDefaults(job);

    StartUp startUp{&job};
    // A join from the command line that can show nothing runs without the window, and so without
    // ever loading the window libraries: under Wine they took most of its start.
    HWND window = nullptr;
    if (!job.commandLineMode || MayShowWindows(job)) window = CreateHiddenWindow(instance, startUp);
    if (job.commandLineMode) {
        const int result = RunRestore(job, window);
        if (window) DestroyWindow(window);
        return result;
    }

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_RESTORE));
    MSG message;
    // The dialog has ended and taken the window with it; only its quit message is left.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) break;
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

}  // namespace

}  // namespace quendra::restore

// A failure that nothing foresaw ends the tool as a failed run, never as a crash.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    try {
        return quendra::restore::Run(instance);
    } catch (...) {
        return 0;
    }
}

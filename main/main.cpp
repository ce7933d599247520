// Quendra's entry: one instance at a time (a second start brings the first forward and ends), the
// application record with the start folder, then the main dialog inside its frame, run modally as
// the program's main window. When it closes, the program ends.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "main/dialog/main_dialog.h"
#include "main/frame/app_record.h"
#include "main/frame/main_frame.h"
#include "main/frame/single_instance.h"

namespace quendra::app {

namespace {

// The component services for the process: the drop edits resolve shell links through them.
class ComInitialization {
public:
    ComInitialization() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComInitialization() {
        if (initialised_) CoUninitialize();
    }
    ComInitialization(const ComInitialization&) = delete;
    ComInitialization& operator=(const ComInitialization&) = delete;

private:
    bool initialised_;
};

int Run(HINSTANCE instance) {
    ComInitialization com;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const std::wstring baseName = ProgramBaseName();
    SingleInstance single(baseName);
    if (single.AnotherRuns()) {
        if (HWND first = FindInstanceWindow(baseName)) ActivateInstanceWindow(first);
        return 0;
    }

    const ApplicationRecord record = ReadApplicationRecord();
    MainDialog dialog(record.StartFolder());
    MainFrame frame(instance, record, dialog);
    dialog.AttachFrame(frame);
    dialog.Run(instance);
    return 0;
}

}  // namespace

}  // namespace quendra::app

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return quendra::app::Run(instance);
}

/*
 * Shows the modal About box, filled once from the application record and from live system queries
 * when the dialog initialises.
 */
#include "main/frame/about_dialog.h"

#include "main/frame/about_dialog_res.h"
#include "main/frame/about_text.h"
#include "main/main_res.h"
#include "shared/dialog.h"
#include "shared/system_info.h"

namespace quendra::app {

namespace {

class AboutDialog : public Dialog {
public:
    // Keeps only a reference, so the record must outlive the dialog; ShowAboutBox ensures this by
    // running the dialog to its end before it returns.
    explicit AboutDialog(const ApplicationRecord& record) : record_(record) {}

protected:
    bool OnInit() override {
        // A failing query shows its error box; the box still opens, with zeros.
        ReadSystemInfo(true);
        SetItemText(IDC_ABOUT_VERSION, AboutVersionLine(record_.version.internalName, record_.version.versionText));
        SetItemText(IDC_ABOUT_LEGAL, record_.version.legalCopyright);
        AboutSystem system;
        // One call yields two values: the name is returned, and the service pack is written
        // through the pointer.
        system.systemName = SystemName(&system.servicePack);
        system.major = SystemMajor();
        system.minor = SystemMinor();
        system.build = SystemBuild();
        system.userName = record_.environment.userName;
        system.computerName = record_.environment.computerName;
        SetItemText(IDC_ABOUT_SYSTEM, AboutSystemText(system));
        return true;
    }

    bool OnCommand(int id, int /*code*/, HWND /*control*/) override {
        // Both ids close the box and become its result; other commands are reported as not
        // handled.
        if (id != IDOK && id != IDCANCEL) return false;
        End(id);
        return true;
    }

private:
    const ApplicationRecord& record_;
};

}  // namespace

void ShowAboutBox(HINSTANCE instance, HWND owner, const ApplicationRecord& record) {
    AboutDialog dialog(record);
    dialog.RunModal(instance, IDD_ABOUTBOX, owner);
}

}  // namespace quendra::app

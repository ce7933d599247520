// Dialog 102, the main program's only window: source, destination, split size and options,
// the runner's command line, the split start; watch mode shows another set of its controls.
// Message handling is split into one small handler per control or message so that the life
// cycle (tray, About box, closing) and watch mode plug in beside the normal mode.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "main/dialog/destination_drive_notices.h"
#include "main/dialog/dialog_watch_host.h"
#include "main/dialog/drop_edit.h"
#include "main/dialog/message_panel.h"
#include "main/frame/main_frame.h"
#include "main/launch/runner_command.h"
#include "main/settings/app_settings.h"
#include "shared/dialog.h"
#include "shared/handle.h"

namespace quendra::app {

inline constexpr size_t kPasswordChars = 16;
inline constexpr wchar_t kReadyMessage[] = L"準備ＯＫ";
inline constexpr wchar_t kCreateFolderQuestion[] = L"指定のフォルダを作成しますか？";

class MainDialog : public Dialog, public MainFrameHost {
public:
    // startFolder: the program's current folder at start-up, with its trailing backslash.
    explicit MainDialog(std::wstring startFolder);
    ~MainDialog() override;

    // Runs the dialog modally as the program's main window; returns when it has closed.
    INT_PTR Run(HINSTANCE instance);

    AppSettings& Settings() { return settings_; }
    const std::wstring& StartFolder() const { return startFolder_; }
    std::wstring SettingsPath() const { return startFolder_ + kSettingsFileName; }
    const ProgramIdentity& Identity() const { return identity_; }
    // The program's base name ("Quendra"): single-instance mutex and window property.
    const std::wstring& BaseName() const { return baseName_; }
    HICON BigIcon() const { return bigIcon_.Get(); }
    HICON SmallIcon() const { return smallIcon_.Get(); }

    void SaveSettings() const;
    // Recomputes the enabling, the information lines and the message panel; reRegister keeps
    // the drive watch as it is (the refresh was caused by the watch itself).
    void RefreshDialog(bool reRegister);
    // Builds the runner's command line (handing the password over when it goes to the runner)
    // and shows it in the command field.
    void ShowCommandLine();
    void SetMessage(const std::wstring& text, int kind);

    // What a command line of this moment needs; writes the hand-over file when the password
    // goes to the runner.
    CommandInputs CommandInputsNow();

    bool Closing() const { return closing_; }
    void SetClosing() { closing_ = true; }
    bool InWatchMode() const { return watch_->Mode().InWatchMode(); }
    // Watch mode: watching on and off (1049, the tray items), its monitor's state.
    watch::WatchMode& Watch() { return watch_->Mode(); }
    bool Watching() const override { return watch_->Mode().Watching(); }
    bool MonitorRunning() const override { return watch_->Mode().Monitor() == watch::MonitorState::Running; }
    void ToggleWatching() override { watch_->Mode().ToggleWatching(); }

    // The ways of closing: the title bar's close (settings not written) and the exit button.
    void CloseFromTitleBar();
    void ExitProgram() override;

    // The frame (tray, About box, help, after-run) that the program puts around the dialog.
    void AttachFrame(MainFrame& frame) { frame_ = &frame; }
    void EndProgram() override;
    bool AutoClose() const override { return settings_.chkCls; }
    int AfterRunAction() const override { return settings_.sctDwn; }

protected:
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnNotify(NMHDR* header, LRESULT& result) override;
    bool OnTimer(UINT_PTR id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    void OnDestroy() override;

private:
    // Initialisation.
    void SetUpWindow();
    void FillLists();
    void ShowSettings();

    // Commands, by group; each returns true when it handled the command.
    bool OnNormalCommand(int id, int code);
    bool OnWatchCommand(int id, int code);
    bool OnMenuCommand(int id);

    // Normal-mode handlers.
    void OnSourceKind(int id);
    void OnSourcePathLeft();
    void OnBrowseSource();
    void OnDestinationLeft();
    void OnBrowseDestination();
    void OnSizeKind(int id);
    void OnCustomSizeLeft();
    void OnFlag(int id);
    void OnAutoClose();
    void OnBufferSizeLeft();
    void OnPasswordLeft();
    void OnConfirmationChanged();
    void OnCipherKind(int id);
    void SelectAllText(int id, bool scrollCaret);
    bool OnArrow(int id, int delta);

    // The split start and what follows the run.
    void StartSplit();
    bool AfterRun(DWORD exitCode);

    // Window messages.
    void OnPathDropped(int id);
    void OnDriveChange(WPARAM wParam, LPARAM lParam);
    void OnDeviceChange(WPARAM event);
    void OnRunnerPosition(WPARAM left, LPARAM top);

    void RefreshNormalMode(bool reRegister);

    // Watch mode.
    void ToggleWatchMode();
    void RefreshWatchMode();

    void ShowItem(int id, bool show) const;
    // Cuts an edit's text to the password length, putting the caret after the last character
    // kept; true when it had to cut.
    bool CutToPasswordLength(int id, std::wstring& text) const;

    std::wstring startFolder_;
    std::wstring baseName_;
    ProgramIdentity identity_;
    AppSettings settings_;
    std::wstring confirmation_;
    bool initialised_ = false;
    bool closing_ = false;
    std::wstring message_;
    int messageKind_ = 1;
    std::wstring fileLine_;
    std::wstring diskLine_;
    IconHandle bigIcon_;
    IconHandle smallIcon_;
    MessagePanel panel_;
    DropEdit sourceEdit_;
    DropEdit destinationEdit_;
    DropEdit movePathEdit_;
    DriveWatch driveWatch_;
    MainFrame* frame_ = nullptr;
    std::unique_ptr<DialogWatch> watch_;
};

}  // namespace quendra::app

// The handlers of dialog 102's controls: commands, the up-down arrows and the split start.
#include "main/dialog/main_dialog.h"

#include <commctrl.h>

#include <algorithm>

#include "main/dialog/input_checks.h"
#include "main/dialog/main_dialog_values.h"
#include "main/dialog/split_launch.h"
#include "main/main_res.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"
#include "shared/pick_folder.h"

namespace quendra::app {

namespace {

// These limits are shared by the arrows and the checks on leaving a field, so both ways of
// entering a number end in the same range.
constexpr int32_t kCustomSizeLow = 1;
constexpr int32_t kCustomSizeHigh = 65536;
constexpr int32_t kCloseSecondsLow = 0;
constexpr int32_t kCloseSecondsHigh = 60;
constexpr int32_t kBufferLow = 0;
constexpr int32_t kBufferHigh = 64;

// Expects low not above high. With the custom size limits, 0 becomes 1 and 70000 becomes 65536.
int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

bool MainDialog::OnCommand(int id, int code, HWND) {
    if (!initialised_) return false;
    // The first group that claims the id ends the search, so an id handled in normal mode never
    // reaches watch mode or the menu.
    return OnNormalCommand(id, code) || OnWatchCommand(id, code) || OnMenuCommand(id);
}

bool MainDialog::OnNormalCommand(int id, int code) {
    // Flags in this table change nothing but the command line, so they need no refresh. Those that
    // also enable or show controls go through OnFlag instead.
    for (const auto& [flagId, flag] : kPlainFlags) {
        if (id == flagId) {
            // Other notifications of a known control still count as handled; otherwise they would
            // be offered to the watch and menu handlers.
            if (code != BN_CLICKED) return true;
            settings_.*flag = IsChecked(id);
            ShowCommandLine();
            return true;
        }
    }
    switch (id) {
        case IDC_SOURCE_FILE:
        case IDC_SOURCE_FOLDER:
            if (code == BN_CLICKED) OnSourceKind(id);
            return true;
        case IDC_SOURCE_PATH:
            if (code == EN_SETFOCUS) SelectAllText(id, true);
            if (code == EN_KILLFOCUS) OnSourcePathLeft();
            return true;
        case IDC_SOURCE_BROWSE:
            if (code == BN_CLICKED) OnBrowseSource();
            return true;
        case IDC_SUB_FOLDERS:
        case IDC_SAME_FOLDER:
        case IDC_ENCRYPT:
            if (code == BN_CLICKED) OnFlag(id);
            return true;
        case IDC_DESTINATION:
            if (code == EN_SETFOCUS) SelectAllText(id, false);
            if (code == EN_KILLFOCUS) OnDestinationLeft();
            return true;
        case IDC_DESTINATION_BROWSE:
            if (code == BN_CLICKED) OnBrowseDestination();
            return true;
        case IDC_SIZE_PRESET:
        case IDC_SIZE_CUSTOM:
            if (code == BN_CLICKED) OnSizeKind(id);
            return true;
        case IDC_PRESET_LIST:
            if (code == CBN_SELCHANGE) {
                settings_.sctSize = static_cast<int32_t>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
                RefreshDialog(false);
                ShowCommandLine();
            }
            return true;
        case IDC_CUSTOM_SIZE:
            // The typed number is not stored or limited yet, so the user can pass through values
            // such as an empty field while editing. The refresh reads the field itself, and
            // OnCustomSizeLeft stores the final value.
            if (code == EN_CHANGE) {
                RefreshDialog(false);
                ShowCommandLine();
            }
            if (code == EN_KILLFOCUS) OnCustomSizeLeft();
            return true;
        case IDC_AUTO_CLOSE:
            if (code == BN_CLICKED) OnAutoClose();
            return true;
        case IDC_CLOSE_SECONDS:
            if (code == EN_CHANGE || code == EN_KILLFOCUS) OnAutoClose();
            return true;
        case IDC_BUFFER_SIZE:
            if (code == EN_CHANGE) ShowCommandLine();
            if (code == EN_KILLFOCUS) OnBufferSizeLeft();
            return true;
        case IDC_PRIORITY:
        case IDC_AFTER_RUN:
            if (code == CBN_SELCHANGE) {
                const auto index = static_cast<int32_t>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
                (id == IDC_PRIORITY ? settings_.sctPty : settings_.sctDwn) = index;
                ShowCommandLine();
            }
            return true;
        case IDC_RECOVERY:
            if (code == CBN_SELCHANGE) {
                // The index is also the number of lost pieces to rebuild, so entry 3 means three.
                // With no selection the list answers -1, which is raised to 0, meaning no recovery
                // files.
                settings_.sctRcv = std::max(0, static_cast<int32_t>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)));
                ShowCommandLine();
            }
            return true;
        case IDC_PASSWORD:
            if (code == EN_KILLFOCUS) OnPasswordLeft();
            return true;
        case IDC_PASSWORD_CONFIRM:
            if (code == EN_CHANGE) OnConfirmationChanged();
            return true;
        case IDC_CIPHER_AUTO:
        case IDC_CIPHER_BLOWFISH:
        case IDC_CIPHER_CAMELLIA:
            if (code == BN_CLICKED) OnCipherKind(id);
            return true;
        case IDC_START_SPLIT:
            if (code == BN_CLICKED) StartSplit();
            return true;
        case IDC_EXIT:
            if (code == BN_CLICKED) ExitProgram();
            return true;
        case IDC_WATCH_MODE:
            if (code == BN_CLICKED) ToggleWatchMode();
            return true;
        case IDOK:
        case IDCANCEL:
            // Enter and Escape: the dialog has no accept or cancel button of its own.
            return true;
        default:
            return false;
    }
}

void MainDialog::OnSourceKind(int id) {
    settings_.srcKind = id == IDC_SOURCE_FOLDER ? 1 : 0;
    // Each kind keeps its own path, so switching back and forth brings the earlier one back
    // instead of carrying a file path over to the folder choice.
    SetItemText(IDC_SOURCE_PATH, settings_.srcKind == 1 ? settings_.srcFolder : settings_.srcFile);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnSourcePathLeft() {
    // The buttons decide which path the text belongs to. When the other button is clicked with the
    // mouse, the field loses focus before the click is reported, so the text is still stored under
    // the kind it was typed for.
    settings_.srcKind = IsChecked(IDC_SOURCE_FOLDER) ? 1 : 0;
    (settings_.srcKind == 1 ? settings_.srcFolder : settings_.srcFile) = ItemText(IDC_SOURCE_PATH);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnBrowseSource() {
    std::optional<std::wstring> chosen;
    if (settings_.srcKind == 1) {
        chosen = PickFolder(Window(), L"分割元フォルダを選択してください", settings_.srcFolder);
    } else {
        PickFileOptions options;
        options.filters = {{L"全てのファイル (*.*)", L"*.*"}};
        options.title = L"作業元ファイルの選択";
        // The file dialog opens in the folder of the current file, whereas the folder dialog above
        // is given the current folder itself.
        options.initialFolder = ParentFolder(settings_.srcFile);
        chosen = PickFile(Window(), options);
    }
    // Cancelling leaves both the setting and the field as they were; the refresh below runs in
    // either case.
    if (chosen) {
        (settings_.srcKind == 1 ? settings_.srcFolder : settings_.srcFile) = *chosen;
        SetItemText(IDC_SOURCE_PATH, *chosen);
    }
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnDestinationLeft() {
    settings_.savFolder = ItemText(IDC_DESTINATION);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnBrowseDestination() {
    // The edit is updated by hand because a text set from code does not pass through
    // OnDestinationLeft, which acts on losing the focus.
    if (const auto chosen = PickFolder(Window(), L"保存先フォルダを選択してください", settings_.savFolder)) {
        settings_.savFolder = *chosen;
        SetItemText(IDC_DESTINATION, *chosen);
    }
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnSizeKind(int id) {
    // The value of the size kind not chosen is kept; the refresh just disables its controls.
    settings_.kndSize = id == IDC_SIZE_CUSTOM ? 1 : 0;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnCustomSizeLeft() {
    const int32_t size = Clamp(ParseLeadingInt32(ItemText(IDC_CUSTOM_SIZE)), kCustomSizeLow, kCustomSizeHigh);
    // Stored before the field is rewritten, because that raises EN_CHANGE and runs a refresh from
    // inside SetItemText. The corrected number is then shown in its plain form, without whatever
    // followed it in the typed text.
    settings_.divSize = std::to_wstring(size);
    SetItemText(IDC_CUSTOM_SIZE, settings_.divSize);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnFlag(int id) {
    const bool on = IsChecked(id);
    // One handler serves three ids, and exactly one of these lines applies per call. The refresh
    // is needed because each flag changes which controls are usable or shown.
    if (id == IDC_SUB_FOLDERS) settings_.flgUnder = on;
    if (id == IDC_SAME_FOLDER) settings_.flgSame = on;
    if (id == IDC_ENCRYPT) settings_.chkPwd = on;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnAutoClose() {
    // The check box and the seconds are read together whichever of them changed, so the two
    // settings stay in step. The seconds are stored as typed; the range 0 to 60 is applied by
    // OnArrow.
    settings_.chkCls = IsChecked(IDC_AUTO_CLOSE);
    settings_.clsTime = ItemText(IDC_CLOSE_SECONDS);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnBufferSizeLeft() {
    const int32_t megabytes = Clamp(ParseLeadingInt32(ItemText(IDC_BUFFER_SIZE)), kBufferLow, kBufferHigh);
    // Rewriting the field raises EN_CHANGE, which builds the command line while bufSize still has
    // its old value. The call at the end is therefore needed to show the new one.
    SetItemText(IDC_BUFFER_SIZE, BufferText(megabytes));
    settings_.bufSize = std::to_wstring(megabytes);
    ShowCommandLine();
}

bool MainDialog::CutToPasswordLength(int id, std::wstring& text) const {
    if (text.size() <= kPasswordChars) return false;
    // The caller's string is shortened before the edit is rewritten. For the confirmation field
    // the rewrite enters OnConfirmationChanged again, now with 16 characters, which pass the test
    // above and end the recursion. A text of 20 characters keeps its first 16 and the caret lands
    // behind them.
    text.resize(kPasswordChars);
    SetItemText(id, text);
    SendMessageW(Item(id), EM_SETSEL, kPasswordChars, kPasswordChars);
    return true;
}

void MainDialog::OnPasswordLeft() {
    settings_.strPwd = ItemText(IDC_PASSWORD);
    if (!CutToPasswordLength(IDC_PASSWORD, settings_.strPwd)) RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnConfirmationChanged() {
    confirmation_ = ItemText(IDC_PASSWORD_CONFIRM);
    // Cutting changes the text again, and that change refreshes.
    if (!CutToPasswordLength(IDC_PASSWORD_CONFIRM, confirmation_)) RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnCipherKind(int id) {
    // The offset from the first button gives 0 to 2, the same numbering ShowSettings uses to check
    // the button again.
    settings_.kndPwd = id - IDC_CIPHER_AUTO;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::SelectAllText(int id, bool scrollCaret) {
    // The range 0 to -1 selects the whole text; for a long source path the caret is then scrolled
    // into view.
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
    if (scrollCaret) SendMessageW(Item(id), EM_SCROLLCARET, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Up-down arrows: the controls keep the system's reversed default range, so the up arrow reports
// -1; the value is computed here and the control changes nothing itself.

bool MainDialog::OnNotify(NMHDR* header, LRESULT& result) {
    if (!initialised_) return false;
    if (header->code == UDN_DELTAPOS) {
        // The header may be read as NMUPDOWN only after the code has been tested. A result of 1
        // tells the control not to change its own position, and 0 for an unknown arrow lets it
        // move as usual.
        result = OnArrow(static_cast<int>(header->idFrom), reinterpret_cast<NMUPDOWN*>(header)->iDelta) ? 1 : 0;
        return true;
    }
    return watch_->Mode().OnNotify(header);
}

bool MainDialog::OnArrow(int id, int delta) {
    int edit = 0;
    int32_t low = 0;
    int32_t high = 0;
    std::wstring* setting = nullptr;
    switch (id) {
        case IDC_CUSTOM_SIZE_SPIN:
            edit = IDC_CUSTOM_SIZE, low = kCustomSizeLow, high = kCustomSizeHigh, setting = &settings_.divSize;
            break;
        case IDC_CLOSE_SECONDS_SPIN:
            edit = IDC_CLOSE_SECONDS, low = kCloseSecondsLow, high = kCloseSecondsHigh, setting = &settings_.clsTime;
            break;
        case IDC_BUFFER_SIZE_SPIN:
            edit = IDC_BUFFER_SIZE, low = kBufferLow, high = kBufferHigh, setting = &settings_.bufSize;
            break;
        default:
            return false;
    }
    // The delta is subtracted because of the reversed range: with 100 in the field, the up arrow's
    // -1 gives 101. Starting from the field also counts a number typed but not yet stored, and at
    // a limit the value simply stays there.
    const int32_t value = Clamp(ParseLeadingInt32(ItemText(edit)) - delta, low, high);
    *setting = std::to_wstring(value);
    // The setting keeps the bare number in each case; for the buffer size the field shows the form
    // made by BufferText.
    SetItemText(edit, edit == IDC_BUFFER_SIZE ? BufferText(value) : *setting);
    // The custom size can break the FAT limit in CheckInputs, so it needs the checks to run again.
    if (id == IDC_CUSTOM_SIZE_SPIN) RefreshDialog(false);
    ShowCommandLine();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The split start

void MainDialog::StartSplit() {
    // With the same-folder option the destination field is disabled and its text plays no part, so
    // there is nothing to create.
    if (!settings_.flgSame) {
        const std::wstring folder = ItemText(IDC_DESTINATION);
        if (!folder.empty() && !IsUsableFolder(folder)) {
            // The second button is the default, so pressing Enter creates nothing. Any answer but
            // yes ends the start before the settings are saved.
            if (MessageBoxW(Window(), kCreateFolderQuestion, identity_.title.c_str(),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return;
            // If the folder cannot be created, the start ends here and savFolder keeps its former
            // value.
            if (!CreateFolderPath(folder, true)) return;
            settings_.savFolder = folder;
        }
    }
    SaveSettings();
    // Collected afresh so that the hand-over holds the password of this start, and reused for the
    // command line below so that it is not written a second time.
    const CommandInputs inputs = CommandInputsNow();
    if (inputs.passwordAsked && !inputs.passwordHandedOver) {
        // Without the hand-over the runner would write the data unencrypted and report success.
        MessageBoxW(Window(), kHandOverFailed, identity_.title.c_str(), MB_OK | MB_ICONSTOP);
        return;
    }
    const std::wstring commandLine = BuildRunnerCommandLine(settings_, inputs);
    // One character of the buffer is needed for the terminating zero, which is why the message
    // gives the maximum as kStartBufferChars - 1.
    if (!FitsStartBuffer(commandLine)) {
        // Cut, the line would lose its source or destination: nothing is started.
        const std::wstring text = L"実行コマンドが長すぎるため、分割処理を開始できません。\r\n（" +
                                  std::to_wstring(commandLine.size()) + L" 文字、最大 " +
                                  std::to_wstring(kStartBufferChars - 1) + L" 文字）";
        MessageBoxW(Window(), text.c_str(), identity_.title.c_str(), MB_OK | MB_ICONSTOP);
        return;
    }
    // The exit code is needed before going on, so this method does not continue until the call
    // returns. The callback hides the dialog for the run.
    const DWORD exitCode =
        RunRunnerAndWait(commandLine, startFolder_, Window(), [this] { ShowWindow(Window(), SW_HIDE); });
    // When the frame takes over after the run, the dialog is neither shown nor refreshed again.
    if (AfterRun(exitCode)) return;
    ShowWindow(Window(), SW_SHOW);
    // The split may have used space on the destination, so the disk line and the checks are
    // computed again.
    RefreshDialog(false);
}

bool MainDialog::AfterRun(DWORD exitCode) {
    // Without a frame this is false, and StartSplit brings the dialog back.
    return frame_ && frame_->AfterRun(static_cast<int>(exitCode));
}

}  // namespace quendra::app

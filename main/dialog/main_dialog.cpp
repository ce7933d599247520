// Set-up, refresh, closing and window messages of dialog 102; its controls' handlers are in
// main_dialog_commands.cpp.
#include "main/dialog/main_dialog.h"

#include <dbt.h>

#include <array>
#include <utility>

#include "main/dialog/input_checks.h"
#include "main/dialog/main_dialog_values.h"
#include "main/main_res.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/hand_over.h"
#include "shared/path_text.h"
#include "shared/resource_text.h"
#include "shared/run_messages.h"
#include "shared/version_info.h"

namespace quendra::app {

namespace {

// The position in this list is the value kept in sctPty, 0 to 4, so reordering the texts would
// change the meaning of saved settings. The same holds for kAfterRunTexts and sctDwn.
constexpr std::array<const wchar_t*, 5> kPriorityTexts{L"最低", L"低い", L"普通", L"高い", L"最高"};
constexpr std::array<const wchar_t*, 5> kAfterRunTexts{L"なし", L"シャットダウン", L"ログオフ", L"スリープ",
                                                       L"休止状態"};
// SctRcv's choices: no recovery files, or how many lost pieces they rebuild.
constexpr std::array<const wchar_t*, kMostLostPieces + 1> kRecoveryTexts{
    L"修復なし", L"修復1個", L"修復2個", L"修復3個", L"修復4個", L"修復5個", L"修復6個", L"修復7個", L"修復8個", L"修復9個"};

}  // namespace

MainDialog::MainDialog(std::wstring startFolder)
    : startFolder_(AddTrailingBackslash(std::move(startFolder))), baseName_(ProgramBaseName()) {
    if (const auto version = ReadVersionInfo()) {
        identity_.title = version->internalName;
        identity_.version = version->versionText;
        identity_.creator = version->companyName;
    }
    // Defaults are in place before OnInit loads the settings file, so Settings() is usable even
    // before the window exists.
    settings_ = DefaultSettings();
    watch_ = std::make_unique<DialogWatch>(*this);
}

MainDialog::~MainDialog() = default;

INT_PTR MainDialog::Run(HINSTANCE instance) {
    return RunModal(instance, IDD_MAIN_DIALOG, nullptr);
}

// The app:: qualifier is needed: inside the class the plain name finds this member and hides the
// free function that writes the file.
void MainDialog::SaveSettings() const {
    app::SaveSettings(SettingsPath(), settings_, identity_);
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool MainDialog::OnInit() {
    // The icons are loaded in here, so this has to come before the frame is attached with their
    // handles.
    SetUpWindow();
    if (frame_) frame_->Attach(Window(), bigIcon_.Get(), smallIcon_.Get());
    LoadSettings(SettingsPath(), settings_);
    // The lists need their entries before ShowSettings selects one by index; a selection in an
    // empty list box would fail and leave it blank.
    FillLists();
    ShowSettings();
    sourceEdit_.Attach(Item(IDC_SOURCE_PATH));
    destinationEdit_.Attach(Item(IDC_DESTINATION));
    destinationEdit_.RefuseFiles(true);
    movePathEdit_.Attach(Item(IDC_MOVE_PATH));
    movePathEdit_.RefuseFiles(true);
    panel_.Attach(Item(IDC_MESSAGE));
    watch_->Mode().Attach(Window());
    // Filling the controls above sends change notifications of its own. Until this flag is set,
    // OnCommand and OnNotify ignore them and RefreshDialog and ShowCommandLine return at once, so
    // half-filled fields cannot overwrite the loaded settings.
    initialised_ = true;
    RefreshDialog(false);
    ShowCommandLine();
    return true;
}

void MainDialog::SetUpWindow() {
    // The property marks this window under the program's base name. Its value is just a non-null
    // marker, and OnDestroy removes it again, as a window property must be removed before its
    // window is gone.
    SetPropW(Window(), baseName_.c_str(), reinterpret_cast<HANDLE>(1));
    const std::wstring aboutItem = ResourceText(GetModuleHandleW(nullptr), IDS_ABOUT_ITEM);
    // With FALSE the call returns this window's own copy of the system menu, which may be changed.
    // If the text resource is empty, neither the separator nor the item is added.
    if (HMENU systemMenu = GetSystemMenu(Window(), FALSE); systemMenu && !aboutItem.empty()) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem.c_str());
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    bigIcon_.Attach(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.Attach(
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), 0)));
    // WM_SETICON does not take ownership, so the handles stay in bigIcon_ and smallIcon_, members
    // that outlive the window.
    SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
    SetWindowTextW(Window(), (L" " + identity_.title + L" - Version " + identity_.version).c_str());
}

void MainDialog::FillLists() {
    auto fill = [this](int id, auto texts) {
        for (const wchar_t* text : texts) SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    for (const SizePreset& preset : kSizePresets) {
        // The data is attached at the index the list returns, not at a running count, so text and
        // megabytes stay paired even if the list places the entry elsewhere.
        const auto index =
            SendMessageW(Item(IDC_PRESET_LIST), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset.text));
        SendMessageW(Item(IDC_PRESET_LIST), CB_SETITEMDATA, static_cast<WPARAM>(index), preset.megabytes);
    }
    fill(IDC_PRIORITY, kPriorityTexts);
    fill(IDC_AFTER_RUN, kAfterRunTexts);
    fill(IDC_RECOVERY, kRecoveryTexts);
}

void MainDialog::ShowSettings() {
    const AppSettings& s = settings_;
    SetItemText(IDC_SOURCE_PATH, s.srcKind == 1 ? s.srcFolder : s.srcFile);
    SetItemText(IDC_DESTINATION, s.savFolder);
    SetChecked(IDC_SUB_FOLDERS, s.flgUnder);
    SetChecked(IDC_SAME_FOLDER, s.flgSame);
    for (const auto& [id, flag] : kPlainFlags) SetChecked(id, s.*flag);
    SetChecked(IDC_AUTO_CLOSE, s.chkCls);
    SetChecked(IDC_ENCRYPT, s.chkPwd);
    SetChecked(IDC_SKIP_ERROR, s.skipError != 0);
    SetItemText(IDC_CUSTOM_SIZE, s.divSize);
    SendMessageW(Item(IDC_PRESET_LIST), CB_SETCURSEL, static_cast<WPARAM>(s.sctSize), 0);
    SetItemText(IDC_CLOSE_SECONDS, s.clsTime);
    SetItemText(IDC_BUFFER_SIZE, BufferText(ParseLeadingInt32(s.bufSize)));
    SendMessageW(Item(IDC_PRIORITY), CB_SETCURSEL, static_cast<WPARAM>(s.sctPty), 0);
    SendMessageW(Item(IDC_AFTER_RUN), CB_SETCURSEL, static_cast<WPARAM>(s.sctDwn), 0);
    SendMessageW(Item(IDC_RECOVERY), CB_SETCURSEL, static_cast<WPARAM>(s.sctRcv), 0);
    // The confirmation field is not filled from the settings and confirmation_ starts empty. With
    // encryption on, a loaded password therefore has to be typed again before RefreshNormalMode
    // allows a start.
    SetItemText(IDC_PASSWORD, s.strPwd);
    CheckRadioButton(Window(), IDC_SIZE_PRESET, IDC_SIZE_CUSTOM, s.kndSize == 1 ? IDC_SIZE_CUSTOM : IDC_SIZE_PRESET);
    CheckRadioButton(Window(), IDC_SOURCE_FILE, IDC_SOURCE_FOLDER,
                     s.srcKind == 1 ? IDC_SOURCE_FOLDER : IDC_SOURCE_FILE);
    // The cipher is found by offset from the first button, so the three ids have to be
    // consecutive: kndPwd 2 selects IDC_CIPHER_CAMELLIA. A value outside 0 to 2 is skipped, as it
    // would name a control outside the group.
    if (s.kndPwd >= 0 && s.kndPwd <= 2)
        CheckRadioButton(Window(), IDC_CIPHER_AUTO, IDC_CIPHER_CAMELLIA, IDC_CIPHER_AUTO + s.kndPwd);
}

// ---------------------------------------------------------------------------------------------
// Refresh, command line, message panel

void MainDialog::RefreshDialog(bool reRegister) {
    // Notices can still arrive while the dialog is closing, so the guard keeps them from touching
    // controls or registering the drive again.
    if (closing_ || !initialised_) return;
    // Each refresh starts from a blank state, so no message or information from the previous one
    // survives. In watch mode the two lines keep just these lead texts.
    fileLine_ = kFileInfoLead;
    diskLine_ = kDiskInfoLead;
    message_.clear();
    messageKind_ = kMessageInfo;

    if (InWatchMode()) {
        // Watch mode does without the notices for the destination drive; the next normal refresh
        // whose source exists registers them again.
        driveWatch_.Unwatch();
        RefreshWatchMode();
    } else {
        RefreshNormalMode(reRegister);
    }

    // An empty message is how either mode reports that nothing is wrong.
    if (message_.empty()) {
        message_ = kReadyMessage;
        messageKind_ = kMessageInfo;
    }
    SetItemText(IDC_FILE_INFO, fileLine_);
    SetItemText(IDC_DISK_INFO, diskLine_);
    SetMessage(message_, messageKind_);
}

// The enabling rules, the checks and the information lines of normal mode.
void MainDialog::RefreshNormalMode(bool reRegister) {
    const AppSettings& s = settings_;
    ShowItem(IDC_FILE_INFO, s.srcKind != 1);
    ShowItem(IDC_SUB_FOLDERS, s.srcKind == 1);
    EnableItem(IDC_DESTINATION, !s.flgSame);
    EnableItem(IDC_DESTINATION_BROWSE, !s.flgSame);
    EnableItem(IDC_PRESET_LIST, s.kndSize == 0);
    EnableItem(IDC_CUSTOM_SIZE, s.kndSize == 1);
    EnableItem(IDC_CUSTOM_SIZE_SPIN, s.kndSize == 1);
    for (int id : {IDC_CLOSE_SECONDS, IDC_CLOSE_SECONDS_SPIN, IDC_AFTER_RUN}) EnableItem(id, s.chkCls);
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_CIPHER_AUTO, IDC_CIPHER_BLOWFISH, IDC_CIPHER_CAMELLIA})
        EnableItem(id, s.chkPwd);

    // From here mayStart and mayWatch can only be lowered, so the order of the tests below does
    // not matter and one failed condition is enough.
    const std::wstring& source = s.srcKind == 1 ? s.srcFolder : s.srcFile;
    bool mayStart = !source.empty() && (s.flgSame || !s.savFolder.empty());
    bool mayWatch = s.srcKind == 1;
    // An empty password counts as a mismatch, so encryption without a password cannot be started
    // even when both fields agree.
    if (s.chkPwd && (s.strPwd.empty() || s.strPwd != confirmation_)) {
        EnableItem(IDC_RESTORE_TOOL, false);
        EnableItem(IDC_COPY_SMALL, false);
        mayStart = mayWatch = false;
    } else if (!s.chkPwd) {
        EnableItem(IDC_RESTORE_TOOL, true);
        EnableItem(IDC_COPY_SMALL, true);
    }
    // Watch mode asks for a destination that already exists. The split start does not, because
    // StartSplit can create the folder first.
    const std::wstring destination = DestinationFolder(s);
    // Compared as the file system resolves them: a destination that is a link to the watched folder
    // would have the runner's outputs split again without end.
    if (destination == SourcePath(s) || !PathExists(destination) ||
        SameFileNameIgnoringCase(watch::ResolvedFolder(destination), watch::ResolvedFolder(SourcePath(s))))
        mayWatch = false;

    // Left empty when the drive watch itself caused the refresh, so the registration that reported
    // the change stays. Otherwise CheckInputs calls it once the source is known to exist; with a
    // missing source the earlier registration remains.
    RewatchDrive rewatch;
    if (!reRegister) {
        rewatch = [this](const std::wstring& drive) {
            driveWatch_.Unwatch();
            driveWatch_.Watch(Window(), drive);
        };
    }
    // The size text comes from the edit and not from divSize, which is updated on leaving the
    // field or using the arrows, whereas this refresh also runs at each keystroke.
    const InputCheck check = CheckInputs(s, ItemText(IDC_CUSTOM_SIZE), rewatch);
    if (!check.mayStart) mayStart = mayWatch = false;
    fileLine_ = check.fileLine;
    diskLine_ = check.diskLine;
    message_ = check.message;
    messageKind_ = check.messageKind;
    EnableItem(IDC_START_SPLIT, mayStart);
    EnableItem(IDC_WATCH_MODE, mayWatch);
}

CommandInputs MainDialog::CommandInputsNow() {
    CommandInputs inputs;
    inputs.startFolder = startFolder_;
    inputs.customSizeText = ItemText(IDC_CUSTOM_SIZE);
    // Building the inputs has a side effect: when the password goes to the runner, the hand-over
    // is written on each call, thus also each time ShowCommandLine runs. StartSplit compares the
    // two flags to notice a failed write.
    inputs.passwordAsked = PasswordToHandOver(settings_, confirmation_);
    if (inputs.passwordAsked) inputs.passwordHandedOver = WritePasswordHandOver(startFolder_, settings_.strPwd);
    return inputs;
}

void MainDialog::ShowCommandLine() {
    if (!initialised_) return;
    SetItemText(IDC_COMMAND_LINE, BuildRunnerCommandLine(settings_, CommandInputsNow()));
}

void MainDialog::SetMessage(const std::wstring& text, int kind) {
    message_ = text;
    messageKind_ = kind;
    panel_.Set(text, kind);
}

// ---------------------------------------------------------------------------------------------
// Closing

void MainDialog::CloseFromTitleBar() {
    // Watch mode is left while closing_ is still false, because RefreshDialog does nothing once it
    // is set.
    if (InWatchMode()) ToggleWatchMode();
    closing_ = true;
    End(IDCANCEL);
}

void MainDialog::ExitProgram() {
    // The settings are written first, in the state they have before watch mode is left.
    SaveSettings();
    if (InWatchMode()) ToggleWatchMode();
    closing_ = true;
    End(IDOK);
}

// Ends the dialog at once: unlike ExitProgram it neither writes the settings nor leaves watch mode
// itself.
void MainDialog::EndProgram() {
    closing_ = true;
    End(IDOK);
}

void MainDialog::OnDestroy() {
    // Set here as well, for a window that is destroyed without passing through one of the closing
    // methods.
    closing_ = true;
    driveWatch_.Unwatch();
    if (frame_) frame_->HandleDestroy();
    RemovePropW(Window(), baseName_.c_str());
}

// ---------------------------------------------------------------------------------------------
// Window messages

bool MainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    // The frame sees each message first and can take it over, including WM_CLOSE, before the
    // dialog's own handling.
    if (frame_ && frame_->HandleMessage(message, wParam, lParam, result)) return true;
    switch (message) {
        case WM_CLOSE:
            CloseFromTitleBar();
            return true;
        case kMsgPathDropped:
            OnPathDropped(static_cast<int>(wParam));
            return true;
        case kMsgDriveChange:
            OnDriveChange(wParam, lParam);
            return true;
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam);
            // Reported as unhandled although it was acted on, so the message also gets its default
            // handling.
            return false;
        case kMsgPositionReply:
            OnRunnerPosition(wParam, lParam);
            return true;
        default:
            (void)result;
            return false;
    }
}

void MainDialog::OnPathDropped(int id) {
    const std::wstring text = ItemText(id);
    switch (id) {
        case IDC_SOURCE_PATH:
            // The kind follows what was dropped, whichever button was checked: a folder sets
            // srcKind to 1 and fills srcFolder, while the path remembered in srcFile stays. The
            // radio buttons are then brought into line.
            settings_.srcKind = IsFolder(text) ? 1 : 0;
            (settings_.srcKind == 1 ? settings_.srcFolder : settings_.srcFile) = text;
            CheckRadioButton(Window(), IDC_SOURCE_FILE, IDC_SOURCE_FOLDER,
                             settings_.srcKind == 1 ? IDC_SOURCE_FOLDER : IDC_SOURCE_FILE);
            RefreshDialog(false);
            ShowCommandLine();
            break;
        case IDC_DESTINATION:
            settings_.savFolder = text;
            RefreshDialog(false);
            ShowCommandLine();
            break;
        case IDC_MOVE_PATH:
            settings_.movePath = text;
            RefreshDialog(false);
            // The move folder is written to the settings file right away, and the command line is
            // not rebuilt for it.
            SaveSettings();
            break;
        default:
            break;
    }
}

void MainDialog::OnDriveChange(WPARAM wParam, LPARAM lParam) {
    // Passing true keeps the registration that sent this notice, so handling a notice does not
    // tear down and rebuild its own source.
    if (DriveWatch::ChangesSpace(DriveWatch::NoticeEvent(wParam, lParam))) RefreshDialog(true);
}

void MainDialog::OnDeviceChange(WPARAM event) {
    switch (event) {
        case DBT_DEVICEARRIVAL:
        case DBT_DEVICEREMOVECOMPLETE:
            // Passing false registers the drive anew, which restores notices for a volume that was
            // released before its removal and has now come back.
            RefreshDialog(false);
            break;
        case DBT_DEVICEQUERYREMOVE:
        case DBT_DEVICEREMOVEPENDING:
            // The watch must not hold a volume that is about to go.
            driveWatch_.Unwatch();
            break;
        default:
            break;
    }
}

void MainDialog::OnRunnerPosition(WPARAM left, LPARAM top) {
    // WPARAM is unsigned, so a left edge of -8 on a monitor beside the primary one arrives as a
    // huge number; the step through LONG_PTR restores the sign before narrowing.
    settings_.runnerLeft = static_cast<int32_t>(static_cast<LONG_PTR>(left));
    settings_.runnerTop = static_cast<int32_t>(top);
    watch_->Mode().RunnerPositionReported(settings_.runnerLeft, settings_.runnerTop);
}

bool MainDialog::OnTimer(UINT_PTR id) {
    // Without an attached frame the timer is reported as unhandled; OnMenuCommand follows the same
    // rule.
    return frame_ && frame_->HandleTimer(id);
}

bool MainDialog::OnMenuCommand(int id) {
    return frame_ && frame_->HandleCommand(id);
}

// ---------------------------------------------------------------------------------------------
// Watch mode

bool MainDialog::OnWatchCommand(int id, int code) {
    return watch_->Mode().OnCommand(id, code);
}

void MainDialog::ToggleWatchMode() {
    watch_->Mode().ToggleWatchMode();
}

void MainDialog::RefreshWatchMode() {
    // RefreshDialog has just cleared both values before this call and puts them on the panel after
    // it.
    watch_->Mode().RefreshWatchPart(message_, messageKind_);
}

void MainDialog::ShowItem(int id, bool show) const {
    ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE);
}

}  // namespace quendra::app

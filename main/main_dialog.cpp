#include "main/main_dialog.h"

#include <commctrl.h>
#include <dbt.h>

#include <array>
#include <utility>
#include <vector>

#include "main/input_checks.h"
#include "main/main_res.h"
#include "main/split_launch.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/hand_over.h"
#include "shared/path_text.h"
#include "shared/pick_folder.h"
#include "shared/resource_text.h"
#include "shared/run_messages.h"
#include "shared/version_info.h"

namespace quendra::app {

namespace {

constexpr wchar_t kAutoBufferText[] = L"自動";
constexpr int32_t kCustomSizeLow = 1;
constexpr int32_t kCustomSizeHigh = 65536;
constexpr int32_t kCloseSecondsLow = 0;
constexpr int32_t kCloseSecondsHigh = 60;
constexpr int32_t kBufferLow = 0;
constexpr int32_t kBufferHigh = 64;

// The check boxes that only set their flag.
constexpr std::array<std::pair<int, bool AppSettings::*>, 8> kPlainFlags{{
    {IDC_RESTORE_TOOL, &AppSettings::chkBat},
    {IDC_VERIFY, &AppSettings::chkVfy},
    {IDC_COPY_SMALL, &AppSettings::chkSrc},
    {IDC_CONFIRM_EXISTING, &AppSettings::chkEst},
    {IDC_SHOW_PROGRESS, &AppSettings::chkDsp},
    {IDC_SKIP_SAME, &AppSettings::chkSam},
    {IDC_RESTORE_INFO, &AppSettings::chkSum},
    {IDC_WRITE_LOG, &AppSettings::chkLog},
}};

constexpr std::array<const wchar_t*, 5> kPriorityTexts{L"最低", L"低い", L"普通", L"高い", L"最高"};
constexpr std::array<const wchar_t*, 5> kAfterRunTexts{L"なし", L"シャットダウン", L"ログオフ", L"スリープ",
                                                       L"休止状態"};
// SctRcv's choices: no recovery files, or how many lost pieces they rebuild.
constexpr std::array<const wchar_t*, kMostLostPieces + 1> kRecoveryTexts{
    L"修復なし", L"修復1個", L"修復2個", L"修復3個", L"修復4個", L"修復5個", L"修復6個", L"修復7個", L"修復8個", L"修復9個"};

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

std::wstring BufferText(int32_t megabytes) {
    return megabytes == 0 ? kAutoBufferText : std::to_wstring(megabytes);
}

}  // namespace

MainDialog::MainDialog(std::wstring startFolder)
    : startFolder_(AddTrailingBackslash(std::move(startFolder))), baseName_(ProgramBaseName()) {
    if (const auto version = ReadVersionInfo()) {
        identity_.title = version->internalName;
        identity_.version = version->versionText;
        identity_.creator = version->companyName;
    }
    settings_ = DefaultSettings();
    watch_ = std::make_unique<DialogWatch>(*this);
}

MainDialog::~MainDialog() = default;

INT_PTR MainDialog::Run(HINSTANCE instance) {
    return RunModal(instance, IDD_MAIN_DIALOG, nullptr);
}

void MainDialog::SaveSettings() const {
    app::SaveSettings(SettingsPath(), settings_, identity_);
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool MainDialog::OnInit() {
    SetUpWindow();
    if (frame_) frame_->Attach(Window(), bigIcon_.Get(), smallIcon_.Get());
    LoadSettings(SettingsPath(), settings_);
    FillLists();
    ShowSettings();
    sourceEdit_.Attach(Item(IDC_SOURCE_PATH));
    destinationEdit_.Attach(Item(IDC_DESTINATION));
    destinationEdit_.RefuseFiles(true);
    movePathEdit_.Attach(Item(IDC_MOVE_PATH));
    movePathEdit_.RefuseFiles(true);
    panel_.Attach(Item(IDC_MESSAGE));
    watch_->Mode().Attach(Window());
    initialised_ = true;
    RefreshDialog(false);
    ShowCommandLine();
    return true;
}

void MainDialog::SetUpWindow() {
    SetPropW(Window(), baseName_.c_str(), reinterpret_cast<HANDLE>(1));
    const std::wstring aboutItem = ResourceText(GetModuleHandleW(nullptr), IDS_ABOUT_ITEM);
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
    SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
    SetWindowTextW(Window(), (L" " + identity_.title + L" - Version " + identity_.version).c_str());
}

void MainDialog::FillLists() {
    auto fill = [this](int id, auto texts) {
        for (const wchar_t* text : texts) SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    for (const SizePreset& preset : kSizePresets) {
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
    SetItemText(IDC_PASSWORD, s.strPwd);
    CheckRadioButton(Window(), IDC_SIZE_PRESET, IDC_SIZE_CUSTOM, s.kndSize == 1 ? IDC_SIZE_CUSTOM : IDC_SIZE_PRESET);
    CheckRadioButton(Window(), IDC_SOURCE_FILE, IDC_SOURCE_FOLDER,
                     s.srcKind == 1 ? IDC_SOURCE_FOLDER : IDC_SOURCE_FILE);
    if (s.kndPwd >= 0 && s.kndPwd <= 2)
        CheckRadioButton(Window(), IDC_CIPHER_AUTO, IDC_CIPHER_CAMELLIA, IDC_CIPHER_AUTO + s.kndPwd);
}

// ---------------------------------------------------------------------------------------------
// Refresh, command line, message panel

void MainDialog::RefreshDialog(bool reRegister) {
    if (closing_ || !initialised_) return;
    fileLine_ = kFileInfoLead;
    diskLine_ = kDiskInfoLead;
    message_.clear();
    messageKind_ = kMessageInfo;

    if (InWatchMode()) {
        driveWatch_.Unwatch();
        RefreshWatchMode();
    } else {
        RefreshNormalMode(reRegister);
    }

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

    const std::wstring& source = s.srcKind == 1 ? s.srcFolder : s.srcFile;
    bool mayStart = !source.empty() && (s.flgSame || !s.savFolder.empty());
    bool mayWatch = s.srcKind == 1;
    if (s.chkPwd && (s.strPwd.empty() || s.strPwd != confirmation_)) {
        EnableItem(IDC_RESTORE_TOOL, false);
        EnableItem(IDC_COPY_SMALL, false);
        mayStart = mayWatch = false;
    } else if (!s.chkPwd) {
        EnableItem(IDC_RESTORE_TOOL, true);
        EnableItem(IDC_COPY_SMALL, true);
    }
    const std::wstring destination = DestinationFolder(s);
    // Compared as the file system resolves them: a destination that is a link to the watched folder
    // would have the runner's outputs split again without end.
    if (destination == SourcePath(s) || !PathExists(destination) ||
        SameFileNameIgnoringCase(watch::ResolvedFolder(destination), watch::ResolvedFolder(SourcePath(s))))
        mayWatch = false;

    RewatchDrive rewatch;
    if (!reRegister) {
        rewatch = [this](const std::wstring& drive) {
            driveWatch_.Unwatch();
            driveWatch_.Watch(Window(), drive);
        };
    }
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
// Commands

bool MainDialog::OnCommand(int id, int code, HWND) {
    if (!initialised_) return false;
    return OnNormalCommand(id, code) || OnWatchCommand(id, code) || OnMenuCommand(id);
}

bool MainDialog::OnNormalCommand(int id, int code) {
    for (const auto& [flagId, flag] : kPlainFlags) {
        if (id == flagId) {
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
    SetItemText(IDC_SOURCE_PATH, settings_.srcKind == 1 ? settings_.srcFolder : settings_.srcFile);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnSourcePathLeft() {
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
        options.initialFolder = ParentFolder(settings_.srcFile);
        chosen = PickFile(Window(), options);
    }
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
    if (const auto chosen = PickFolder(Window(), L"保存先フォルダを選択してください", settings_.savFolder)) {
        settings_.savFolder = *chosen;
        SetItemText(IDC_DESTINATION, *chosen);
    }
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnSizeKind(int id) {
    settings_.kndSize = id == IDC_SIZE_CUSTOM ? 1 : 0;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnCustomSizeLeft() {
    const int32_t size = Clamp(ParseLeadingInt32(ItemText(IDC_CUSTOM_SIZE)), kCustomSizeLow, kCustomSizeHigh);
    settings_.divSize = std::to_wstring(size);
    SetItemText(IDC_CUSTOM_SIZE, settings_.divSize);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnFlag(int id) {
    const bool on = IsChecked(id);
    if (id == IDC_SUB_FOLDERS) settings_.flgUnder = on;
    if (id == IDC_SAME_FOLDER) settings_.flgSame = on;
    if (id == IDC_ENCRYPT) settings_.chkPwd = on;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnAutoClose() {
    settings_.chkCls = IsChecked(IDC_AUTO_CLOSE);
    settings_.clsTime = ItemText(IDC_CLOSE_SECONDS);
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::OnBufferSizeLeft() {
    const int32_t megabytes = Clamp(ParseLeadingInt32(ItemText(IDC_BUFFER_SIZE)), kBufferLow, kBufferHigh);
    SetItemText(IDC_BUFFER_SIZE, BufferText(megabytes));
    settings_.bufSize = std::to_wstring(megabytes);
    ShowCommandLine();
}

bool MainDialog::CutToPasswordLength(int id, std::wstring& text) const {
    if (text.size() <= kPasswordChars) return false;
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
    settings_.kndPwd = id - IDC_CIPHER_AUTO;
    RefreshDialog(false);
    ShowCommandLine();
}

void MainDialog::SelectAllText(int id, bool scrollCaret) {
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
    if (scrollCaret) SendMessageW(Item(id), EM_SCROLLCARET, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Up-down arrows: the controls keep the system's reversed default range, so the up arrow reports
// -1; the value is computed here and the control changes nothing itself.

bool MainDialog::OnNotify(NMHDR* header, LRESULT& result) {
    if (!initialised_) return false;
    if (header->code == UDN_DELTAPOS) {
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
    const int32_t value = Clamp(ParseLeadingInt32(ItemText(edit)) - delta, low, high);
    *setting = std::to_wstring(value);
    SetItemText(edit, edit == IDC_BUFFER_SIZE ? BufferText(value) : *setting);
    if (id == IDC_CUSTOM_SIZE_SPIN) RefreshDialog(false);
    ShowCommandLine();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The split start

void MainDialog::StartSplit() {
    if (!settings_.flgSame) {
        const std::wstring folder = ItemText(IDC_DESTINATION);
        if (!folder.empty() && !IsUsableFolder(folder)) {
            if (MessageBoxW(Window(), kCreateFolderQuestion, identity_.title.c_str(),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return;
            if (!CreateFolderPath(folder, true)) return;
            settings_.savFolder = folder;
        }
    }
    SaveSettings();
    const CommandInputs inputs = CommandInputsNow();
    if (inputs.passwordAsked && !inputs.passwordHandedOver) {
        // Without the hand-over the runner would write the data unencrypted and report success.
        MessageBoxW(Window(), kHandOverFailed, identity_.title.c_str(), MB_OK | MB_ICONSTOP);
        return;
    }
    const std::wstring commandLine = BuildRunnerCommandLine(settings_, inputs);
    if (!FitsStartBuffer(commandLine)) {
        // Cut, the line would lose its source or destination: nothing is started.
        const std::wstring text = L"実行コマンドが長すぎるため、分割処理を開始できません。\r\n（" +
                                  std::to_wstring(commandLine.size()) + L" 文字、最大 " +
                                  std::to_wstring(kStartBufferChars - 1) + L" 文字）";
        MessageBoxW(Window(), text.c_str(), identity_.title.c_str(), MB_OK | MB_ICONSTOP);
        return;
    }
    const DWORD exitCode =
        RunRunnerAndWait(commandLine, startFolder_, Window(), [this] { ShowWindow(Window(), SW_HIDE); });
    if (AfterRun(exitCode)) return;
    ShowWindow(Window(), SW_SHOW);
    RefreshDialog(false);
}

bool MainDialog::AfterRun(DWORD exitCode) {
    return frame_ && frame_->AfterRun(static_cast<int>(exitCode));
}

// ---------------------------------------------------------------------------------------------
// Closing

void MainDialog::CloseFromTitleBar() {
    if (InWatchMode()) ToggleWatchMode();
    closing_ = true;
    End(IDCANCEL);
}

void MainDialog::ExitProgram() {
    SaveSettings();
    if (InWatchMode()) ToggleWatchMode();
    closing_ = true;
    End(IDOK);
}

void MainDialog::EndProgram() {
    closing_ = true;
    End(IDOK);
}

void MainDialog::OnDestroy() {
    closing_ = true;
    driveWatch_.Unwatch();
    if (frame_) frame_->HandleDestroy();
    RemovePropW(Window(), baseName_.c_str());
}

// ---------------------------------------------------------------------------------------------
// Window messages

bool MainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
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
            SaveSettings();
            break;
        default:
            break;
    }
}

void MainDialog::OnDriveChange(WPARAM wParam, LPARAM lParam) {
    if (DriveWatch::ChangesSpace(DriveWatch::NoticeEvent(wParam, lParam))) RefreshDialog(true);
}

void MainDialog::OnDeviceChange(WPARAM event) {
    switch (event) {
        case DBT_DEVICEARRIVAL:
        case DBT_DEVICEREMOVECOMPLETE:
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
    settings_.runnerLeft = static_cast<int32_t>(static_cast<LONG_PTR>(left));
    settings_.runnerTop = static_cast<int32_t>(top);
    watch_->Mode().RunnerPositionReported(settings_.runnerLeft, settings_.runnerTop);
}

bool MainDialog::OnTimer(UINT_PTR id) {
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
    watch_->Mode().RefreshWatchPart(message_, messageKind_);
}

void MainDialog::ShowItem(int id, bool show) const {
    ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE);
}

}  // namespace quendra::app

/*
 * Runs the restore dialog over a RestoreJob that the caller owns: what the user types, clicks or
 * drops goes into the job, and the controls are filled from it again. Changes to the folder, the
 * password or the two options that affect the checks go through RefreshAll, which gathers the
 * facts, updates the check rows, enables or disables the start button and rebuilds the command
 * text. The two edits are subclassed, so that a lost focus or a dropped folder leads there too.
 * Start hands the same job to RunRestore and closes the dialog only when that succeeds.
 */
#include "restore/restore_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "restore/check_list_view.h"
#include "restore/command_line.h"
#include "restore/drop_target.h"
#include "restore/restore_dialog_res.h"
#include "restore/restore_job.h"
#include "restore/restore_procedure.h"
#include "restore/self_removal.h"
#include "restore/set_repair.h"
#include "shared/codepage.h"
#include "shared/dialog.h"
#include "shared/files.h"
#include "shared/path_text.h"
#include "shared/pick_folder.h"

namespace quendra::restore {

namespace {

constexpr int kOutputFolderChars = 2047;
// Reads past the 16 characters that are kept, so that PasswordChanged can tell when a text is too
// long.
constexpr int kPasswordReadChars = 31;
constexpr size_t kPasswordChars = 16;
constexpr UINT_PTR kDestinationSubclass = 1;
constexpr UINT_PTR kPasswordSubclass = 2;

std::wstring LimitedText(HWND window, int limit) {
    // One more than the limit, for the terminating null. Longer text is cut, and a failed read
    // leaves the zero-filled buffer, so an empty string.
    std::vector<wchar_t> buffer(static_cast<size_t>(limit) + 1, L'\0');
    GetWindowTextW(window, buffer.data(), limit + 1);
    return buffer.data();
}

class RestoreDialog : public Dialog {
public:
    explicit RestoreDialog(RestoreJob& job) : job_(job) {}

protected:
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    void OnDestroy() override;

private:
    static LRESULT CALLBACK EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    LRESULT DestinationMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT PasswordMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

    void ListPieces();
    void ShowOptions();
    bool RefreshChecks();
    void RefreshAll();
    void RefreshCommand();
    void Start();
    void Browse();
    void PasswordChanged();
    void TakeOutputFolder(const std::wstring& folder);
    void TakeDroppedFolder(HWND edit, const std::wstring& path);
    bool* OptionFlag(int id);

    RestoreJob& job_;
    CheckListView checks_;
    DropTargetOwner dropTarget_;
    // Set only when RegisterDragDrop succeeded, so that OnDestroy revokes nothing that was not
    // registered.
    bool dropRegistered_ = false;
    bool running_ = false;  // the restore runs: its message boxes take the focus from the edits
};

// The order matters. ListPieces comes before RefreshAll, because the checks take the piece count
// from the list box and the total size from the job, and the recovery facts must be in the job by
// then as well. ShowOptions comes after it, because it reads infoState and passwordFileExists,
// which the refresh sets.
bool RestoreDialog::OnInit() {
    SetWindowTextW(Window(), (L" 復元ツール - Version " + job_.versionText).c_str());
    const auto self = reinterpret_cast<DWORD_PTR>(this);
    SetWindowSubclass(Item(IDC_OUTPUT_FOLDER), EditProcedure, kDestinationSubclass, self);
    SetWindowSubclass(Item(IDC_PASSWORD), EditProcedure, kPasswordSubclass, self);

    dropTarget_ = DropTarget::Create(Item(IDC_OUTPUT_FOLDER), kDropNotifyMessage);
    // Needs OLE initialised on this thread, which the hidden window's creation sees to around the
    // whole dialog. If registering fails, the dialog still opens.
    dropRegistered_ = SUCCEEDED(RegisterDragDrop(Item(IDC_OUTPUT_FOLDER), dropTarget_.get()));
    // The shell's older way of dropping files, which arrives as WM_DROPFILES.
    DragAcceptFiles(Item(IDC_OUTPUT_FOLDER), TRUE);

    SetItemText(IDC_OUTPUT_FOLDER, job_.outputFolder);
    checks_.Attach(Item(IDC_CHECK_LIST));
    ListPieces();
    // Like the list of pieces, taken once: the set beside the tool stays as it is while the dialog is open.
    job_.recovery = ForeseeRecovery(job_);
    RefreshAll();
    ShowOptions();
    RefreshCommand();
    return true;
}

void RestoreDialog::ListPieces() {
    std::vector<FileEntry> pieces;
    FindPieces(job_, pieces);
    int64_t total = 0;
    // When the sizes cannot be summed, the job keeps the total it had.
    if (SumPieceSizes(pieces, total)) job_.totalSize = total;
    for (const FileEntry& piece : pieces) {
        SendDlgItemMessageW(Window(), IDC_PIECE_LIST, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(LastComponent(piece.path).c_str()));
    }
}

void RestoreDialog::ShowOptions() {
    SetChecked(IDC_CHECK_FREE_SPACE, job_.checkFreeSpace);
    SetChecked(IDC_CHECK_WRITE_ACCESS, job_.checkWriteAccess);
    SetChecked(IDC_VERIFY, job_.verifyAfter);
    // A damaged or missing information file cannot be checked against: the box says so without
    // changing the flag, and a missing one cannot be asked for at all.
    SetChecked(IDC_CHECK_SUMS, job_.checkSums && job_.infoState == 1);
    EnableItem(IDC_CHECK_SUMS, job_.infoState != 0);
    SetChecked(IDC_DELETE_PIECES, job_.deletePieces);
    SetChecked(IDC_OPEN_FOLDER, job_.openFolder);
    SetChecked(IDC_SHOW_MESSAGES, job_.showMessages);
    SetChecked(IDC_SHOW_PROGRESS, job_.showProgress);
    SetChecked(IDC_WRITE_LOG, job_.writeLog);
    EnableItem(IDC_PASSWORD, job_.passwordFileExists);
}

// Gathers the facts for EvaluateChecks, shows the resulting rows and returns whether the restore
// may start. On the way it writes the free space, the state of the information file, the presence
// of the password file and the encrypted flag back into the job, where ShowOptions and the restore
// itself find them.
bool RestoreDialog::RefreshChecks() {
    // Setting the folder to itself rebuilds restorePath and logPath, which the checks below rely
    // on.
    SetOutputFolder(job_, job_.outputFolder);
    CheckFacts facts;
    // The size as it stands: the split files' sum at first, the password file's once a refresh read it.
    facts.totalSize = job_.totalSize;
    facts.checkFreeSpace = job_.checkFreeSpace;
    job_.freeBytes = VolumeFreeBytes(job_.outputFolder, false);
    facts.freeBytes = job_.freeBytes;
    facts.formatOk = CheckFormat(job_, Window(), false);
    facts.fileSystemName = job_.fileSystemName;
    facts.pieceCount = static_cast<size_t>(SendDlgItemMessageW(Window(), IDC_PIECE_LIST, LB_GETCOUNT, 0, 0));
    facts.restoreFileExists = PathExists(job_.restorePath);
    if (PathExists(job_.infoPath)) {
        // 1 is a valid information file, -1 one that is there but not valid, and 0 a missing one.
        job_.infoState = ReadInfoFile(job_, nullptr) == InfoFileResult::Valid ? 1 : -1;
    } else {
        job_.infoState = 0;
    }
    facts.infoState = job_.infoState;
    job_.passwordFileExists = PathExists(job_.passwordPath);
    facts.passwordFileExists = job_.passwordFileExists;
    // A password file that cannot be read counts as matched; the procedure decides then.
    const std::optional<std::wstring> checkText = ReadPasswordFile(job_);
    // Only the beginning is compared: for a set named data, any text that starts with data
    // matches.
    facts.passwordMatched = !checkText || checkText->starts_with(job_.setName);
    // The file's presence is asked for separately, because a missing text also counts as matched
    // above.
    job_.encrypted = facts.passwordFileExists && facts.passwordMatched;
    facts.recovery = job_.recovery;

    const CheckOutcome outcome = EvaluateChecks(facts);
    checks_.SetRows(outcome.rows);
    return outcome.mayStart;
}

void RestoreDialog::RefreshAll() {
    // The checks run first, since they change job fields before the command text is built from the
    // job.
    EnableItem(IDOK, RefreshChecks());
    RefreshCommand();
}

void RestoreDialog::RefreshCommand() { SetItemText(IDC_COMMAND, BuildRestoreCommandLine(job_)); }

// Maps a check box to the job field it controls. Null means that the id is no option, which is how
// OnCommand tells the boxes from the other controls.
bool* RestoreDialog::OptionFlag(int id) {
    switch (id) {
    case IDC_CHECK_FREE_SPACE: return &job_.checkFreeSpace;
    case IDC_CHECK_WRITE_ACCESS: return &job_.checkWriteAccess;
    case IDC_VERIFY: return &job_.verifyAfter;
    case IDC_CHECK_SUMS: return &job_.checkSums;
    case IDC_DELETE_PIECES: return &job_.deletePieces;
    case IDC_OPEN_FOLDER: return &job_.openFolder;
    case IDC_SHOW_MESSAGES: return &job_.showMessages;
    case IDC_SHOW_PROGRESS: return &job_.showProgress;
    case IDC_WRITE_LOG: return &job_.writeLog;
    default: return nullptr;
    }
}

bool RestoreDialog::OnCommand(int id, int code, HWND /*control*/) {
    if (bool* flag = OptionFlag(id)) {
        if (code != BN_CLICKED) return false;
        *flag = IsChecked(id);
        // Only the free-space and write-access boxes change what the checks decide.
        if (id == IDC_CHECK_FREE_SPACE || id == IDC_CHECK_WRITE_ACCESS) {
            RefreshAll();
        } else {
            RefreshCommand();
        }
        return true;
    }
    switch (id) {
    case IDOK:
        Start();
        return true;
    case IDCANCEL:
        End(IDCANCEL);
        return true;
    case IDC_BROWSE:
        Browse();
        return true;
    case IDC_PASSWORD:
        if (code == EN_CHANGE) PasswordChanged();
        return code == EN_CHANGE;
    default:
        return false;
    }
}

void RestoreDialog::Start() {
    // Enter starts the restore with the focus still in the destination edit: take what it says.
    std::wstring typed = LimitedText(Item(IDC_OUTPUT_FOLDER), kOutputFolderChars);
    if (AddTrailingBackslash(typed) != job_.outputFolder) TakeOutputFolder(typed);
    // Asked only now, because taking the typed folder runs the checks again and may have disabled
    // the button.
    if (!IsWindowEnabled(Item(IDOK))) return;

    // While this is set, the edits ignore a lost focus, so the job is not changed under the
    // running restore.
    running_ = true;
    const int result = RunRestore(job_, Window());
    running_ = false;
    if (result == 1) {
        // The tool goes with its set, never without it.
        if (job_.setDeleted) RemoveSelfLater(job_.programPath);
        End(IDOK);
        return;
    }
    // The join hid the dialog; the user may change something and try again.
    ShowWindow(Window(), SW_SHOW);
    RefreshAll();
}

void RestoreDialog::Browse() {
    if (std::optional<std::wstring> folder = PickFolder(Window(), kPickFolderTitle, job_.outputFolder)) {
        SetOutputFolder(job_, *folder);
        SetItemText(IDC_OUTPUT_FOLDER, job_.outputFolder);
    }
    // Also after a cancelled choice: the folder stays, but the free space or the files may have
    // changed.
    RefreshAll();
}

void RestoreDialog::PasswordChanged() {
    HWND edit = Item(IDC_PASSWORD);
    std::wstring text = LimitedText(edit, kPasswordReadChars);
    if (text.size() <= kPasswordChars) {
        // A text that cannot be converted is stored as an empty password.
        job_.password = WideToAnsi(text).value_or(std::string());
        RefreshAll();
        return;
    }
    // Putting the cut text back changes it again, which stores it and refreshes.
    text.resize(kPasswordChars);
    // For example, 20 pasted characters are cut to 16; the change notice this causes enters
    // PasswordChanged again, now by the short path above.
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, EM_SETSEL, kPasswordChars, kPasswordChars);
}

void RestoreDialog::TakeOutputFolder(const std::wstring& folder) {
    SetOutputFolder(job_, folder);
    // Shows the folder as it was stored, with its trailing backslash, so that the edit and the job
    // agree.
    SetItemText(IDC_OUTPUT_FOLDER, job_.outputFolder);
    RefreshAll();
}

void RestoreDialog::TakeDroppedFolder(HWND edit, const std::wstring& path) {
    if (path.empty()) return;
    SetOutputFolder(job_, path);
    SetWindowTextW(edit, job_.outputFolder.c_str());
    SetFocus(edit);
    RefreshAll();
}

// Serves both edits: the subclass id tells them apart, and the reference data given at
// SetWindowSubclass is the dialog. The dialog must therefore outlive the subclassing, which
// OnDestroy ends.
LRESULT CALLBACK RestoreDialog::EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                              DWORD_PTR self) {
    auto* dialog = reinterpret_cast<RestoreDialog*>(self);
    try {
        if (id == kDestinationSubclass) return dialog->DestinationMessage(edit, message, wParam, lParam);
        return dialog->PasswordMessage(edit, message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's window procedures.
        return 0;
    }
}

LRESULT RestoreDialog::DestinationMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS: {
        // The edit finishes losing the focus before its text is read and replaced; its own result
        // is still the one returned.
        LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
        if (!running_) TakeOutputFolder(LimitedText(edit, kOutputFolderChars));
        return result;
    }
    case kDropNotifyMessage: {
        const auto* target = reinterpret_cast<const DropTarget*>(lParam);
        // While something hovers over the edit, its whole text is selected, as a folder dropped
        // there replaces all of it.
        if (wParam == kDropEnter || wParam == kDropOver) {
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
        } else if (wParam == kDropDone && target->OffersFileDrop() && target->FileDropText()) {
            // Only data that come as a list of files name a folder; the shell's own drags offer that
            // list beside its item list, so the offer decides, not the format chosen first.
            TakeDroppedFolder(edit, FirstDroppedPath(*target->FileDropText()));
        }
        return 0;
    }
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        // Without a buffer the call returns the length without the null. For D:\Out that is 6, so
        // 7 characters are reserved and the string is then cut back to the 6 copied. Only the
        // first dropped item, index 0, is used.
        UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
        // Frees the drop handle, so the path must be copied out before this.
        DragFinish(drop);
        TakeDroppedFolder(edit, path);
        return 0;
    }
    default:
        return DefSubclassProc(edit, message, wParam, lParam);
    }
}

LRESULT RestoreDialog::PasswordMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    if (message == WM_KILLFOCUS && !running_) PasswordChanged();
    return result;
}

// Answers the size and drawing requests that an owner-drawn control sends to its parent. Whatever
// the check list does not claim is left to the dialog's default handling.
bool RestoreDialog::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam, INT_PTR& result) {
    if (message == WM_MEASUREITEM && checks_.Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
        result = TRUE;
        return true;
    }
    if (message == WM_DRAWITEM && checks_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
        result = TRUE;
        return true;
    }
    return false;
}

// Undoes what OnInit attached to the edits. This has to happen while they still exist and before
// the dialog object goes, since the subclass procedure holds a plain pointer to it.
void RestoreDialog::OnDestroy() {
    HWND destination = Item(IDC_OUTPUT_FOLDER);
    if (dropRegistered_) RevokeDragDrop(destination);
    dropRegistered_ = false;
    RemoveWindowSubclass(destination, EditProcedure, kDestinationSubclass);
    RemoveWindowSubclass(Item(IDC_PASSWORD), EditProcedure, kPasswordSubclass);
}

}  // namespace

INT_PTR RunRestoreDialog(RestoreJob& job, HWND owner) {
    // The list view class must be registered before the dialog is created, or a template that uses
    // it cannot open.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RestoreDialog dialog(job);
    return dialog.RunModal(GetModuleHandleW(nullptr), IDD_RESTORE_DIALOG, owner);
}

}  // namespace quendra::restore

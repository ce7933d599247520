// What the restore dialog's tests share: the dialog of a real NAME.exe, the sets it is shown on,
// and the folder browser it opens.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "restore/restore_dialog_res.h"
#include "restore/restore_res.h"
#include "restore/tests/set_maker.h"
#include "shared/codepage.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::dialog_test {

namespace support = quendra::test;
namespace sets = quendra::restore::test;

inline constexpr int64_t kPiece = 1 << 20;

inline std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// NAME.exe of a set (the test build, whose file system is fed as NTFS), running in dialog mode, and its dialog.
class ToolDialog {
public:
    ToolDialog(const std::wstring& folder, const std::wstring& name)
        : program_(sets::InstallTestBuild(folder, name)),
          volumeHook_(L"QUENDRA_TEST_VOLUME_FS", folder.substr(0, 2) + L"=NTFS"),
          process_(program_, L"", folder) {
        if (process_.Started()) dialog_ = support::FindProcessWindow(process_.ProcessId());
        // The dialog exists before its initialisation has run; it is shown once that is done.
        for (int i = 0; i < 400 && dialog_ && !IsWindowVisible(dialog_); ++i) Sleep(50);
    }
    ~ToolDialog() {
        if (process_.Running()) {
            if (dialog_) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
            process_.Wait(20000);
        }
    }

    HWND Window() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring Text(int id) const { return support::WindowText(Item(id)); }
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows = Lines(Text(IDC_CHECK_LIST));
        rows.resize(8);  // a missing row reads as empty
        return rows;
    }
    std::wstring Command() const { return Text(IDC_COMMAND); }
    bool StartEnabled() const { return IsWindowEnabled(Item(IDOK)) != FALSE; }
    bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    void Type(int id, const std::wstring& text) const {
        SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // As the user would: into the destination edit, then the focus moves on.
    void ChooseOutputFolder(const std::wstring& folder) const {
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_OUTPUT_FOLDER)), TRUE);
        Type(IDC_OUTPUT_FOLDER, folder);
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_VERIFY)), TRUE);
    }
    std::vector<std::wstring> Pieces() const {
        std::vector<std::wstring> names;
        const LRESULT count = SendMessageW(Item(IDC_PIECE_LIST), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring name(static_cast<size_t>(SendMessageW(Item(IDC_PIECE_LIST), LB_GETTEXTLEN, i, 0)), L'\0');
            SendMessageW(Item(IDC_PIECE_LIST), LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data()));
            names.push_back(name);
        }
        return names;
    }
    // Presses the start button and returns when the restore has ended (the dialog is shown again
    // or has closed).
    void Start() const {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDOK)),
                            SMTO_NORMAL, 120000, &result);
    }
    support::ChildProcess& Process() { return process_; }
    const std::wstring& Program() const { return program_; }

private:
    std::wstring program_;
    // The tool learns the file system through the volume hook: its rows do not depend on the disk
    // the host has under the temporary folder.
    support::ScopedEnvironment volumeHook_;
    support::ChildProcess process_;
    HWND dialog_ = nullptr;
};

inline sets::SetSpec PlainSet() {
    sets::SetSpec spec;
    spec.data = support::PatternBytes(2 * kPiece + 77, 5);
    spec.pieceSize = kPiece;
    return spec;
}

// A split set written by the real split runner (1 MB pieces, restore tool beside them), from a copy
// of the runner with its own hand-over file when a password is given.
inline bool SplitWithRunner(const std::wstring& folder, const std::wstring& name, const std::vector<uint8_t>& data,
                            const std::wstring& password = L"", const std::wstring& extraOptions = L"") {
    support::TempFolder runner(L"分割 実行");
    for (const wchar_t* program : {L"QuendraRun.exe", L"QuendraJoint.exe"}) {
        if (!CopyFileW((support::ProgramFolder() + program).c_str(), (runner / program).c_str(), FALSE)) return false;
    }
    std::wstring options = L"-s 1 -t 1 -k -b" + extraOptions;
    if (!password.empty()) {
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 256] = {};
        DWORD length = MAX_COMPUTERNAME_LENGTH + 256;
        GetComputerNameW(computer, &length);
        const std::string key = WideToAnsi(std::wstring(computer, length).substr(0, 16)).value_or("");
        const std::string handOver = WideToUtf8(ProtectPassword(password, key));  // hexadecimal digits only
        support::WriteBytes(runner / L"Quendra.pwd", std::vector<uint8_t>(handOver.begin(), handOver.end()));
        options += L" -w 2";
    }
    support::WriteBytes(runner / name, data);
    const DWORD code = support::RunProgram(
        runner / L"QuendraRun.exe", options + L" " + support::Quote(folder) + L" " + support::Quote(runner / name),
        runner.Path());
    return code == 0 && support::FileExists(folder + name + L".exe");
}

// The folder browser: a dialog owned by the restore dialog.
inline HWND FindBrowser(HWND dialog) {
    struct Search {
        HWND owner;
        HWND found;
    } search{dialog, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetWindow(window, GW_OWNER) != s->owner || !IsWindowVisible(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace quendra::restore::dialog_test

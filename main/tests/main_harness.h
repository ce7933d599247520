// Quendra.exe as a test sees it: a start folder of its own with the three programs, and the
// running program's dialog driven through its controls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "main/main_res.h"
#include "shared/files.h"
#include "tests/support/test_support.h"

namespace quendra::app::test {

// A temporary start folder holding copies of Quendra.exe, QuendraRun.exe and QuendraJoint.exe.
class StartFolder {
public:
    explicit StartFolder(bool withRunner = true);
    const std::wstring& Path() const { return folder_.Path(); }
    std::wstring operator/(const std::wstring& name) const { return folder_ / name; }

private:
    quendra::test::TempFolder folder_{L"開始 フォルダ"};
};

// The test build (QuendraProbe.exe) in place of Quendra.exe: the same program, but stops and help
// only recorded, and watch mode's journal written out, to the file QUENDRA_PROBE_LOG names.
void UseProbe(const StartFolder& start);
// The lines of that file, oldest first.
std::vector<std::wstring> ProbeLines(const std::wstring& log);

class MainProgram {
public:
    // Starts Quendra.exe with the start folder as its current folder and waits for its dialog.
    explicit MainProgram(const StartFolder& start);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    HWND Window() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring Text(int id) const { return quendra::test::WindowText(Item(id)); }
    std::wstring Message() const { return Text(IDC_MESSAGE); }
    int MessageKind() const;
    std::wstring CommandLine() const { return Text(IDC_COMMAND_LINE); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Visible(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
    bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Selected(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }

    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    // Sets the text as typing would (the edit reports the change).
    void Type(int id, const std::wstring& text) const;
    // Focus into the edit, the text, then the focus moves on: what the user does in a field.
    void Enter(int id, const std::wstring& text) const;
    void Focus(int id) const;
    void Select(int id, int index) const;
    // Presses an up-down control's upper or lower arrow once.
    void Arrow(int id, bool up) const;

    // Presses the split start without waiting.
    void PressStart() const;
    // The dialog hides while the runner works and comes back (or the program ends).
    bool WaitHidden(DWORD timeoutMs = 20000) const;
    bool WaitShown(DWORD timeoutMs = 120000) const;
    // A message box of the program (any dialog window but the main one), or null.
    HWND WaitMessageBox(DWORD timeoutMs = 20000) const;
    // Clicks a button of a message box and waits for it to go.
    static void Answer(HWND box, int button);
    static std::wstring BoxText(HWND box);

    void Close() const { PostMessageW(dialog_, WM_CLOSE, 0, 0); }
    quendra::test::ChildProcess& Process() { return process_; }

private:
    quendra::test::ChildProcess process_;
    HWND dialog_ = nullptr;
};

}  // namespace quendra::app::test

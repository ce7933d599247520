/*
 * Drives a real copy of the program from the test process through window messages. StartFolder
 * copies the executables into a folder of its own, MainProgram starts the program there and waits
 * for its dialog, and the other methods type, select, click and wait on that dialog. Message boxes
 * are found among the process's top-level windows, answered by a posted button command and awaited
 * until they are gone. The destructor closes the program, and kills it if it does not end in time.
 */
#include "main/tests/main_harness.h"

#include <commctrl.h>

#include <vector>

#include "main/dialog/message_panel.h"

namespace quendra::app::test {

namespace support = quendra::test;

namespace {

struct BoxSearch {
    DWORD processId;
    // The main dialog, which belongs to the same process and must not be taken for a message box.
    HWND except;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<BoxSearch*>(data);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || window == search->except || !IsWindowVisible(window)) return TRUE;
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // The system's window class for dialogs, which message boxes use as well.
    if (std::wstring(className) != L"#32770") return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

StartFolder::StartFolder(bool withRunner) {
    for (const wchar_t* program : {L"Quendra.exe", L"QuendraRun.exe", L"QuendraJoint.exe"}) {
        // Leaves the runner out for tests of a start folder without it.
        if (!withRunner && std::wstring(program) == L"QuendraRun.exe") continue;
        CopyFileW((support::ProgramFolder() + program).c_str(), (folder_ / program).c_str(), FALSE);
    }
}

// Overwrites the program's copy, so it has to be called before a MainProgram starts from this
// folder: Windows does not let a running executable be replaced.
void UseProbe(const StartFolder& start) {
    CopyFileW((support::ProgramFolder() + L"..\\tests\\QuendraProbe.exe").c_str(), (start / L"Quendra.exe").c_str(),
              FALSE);
}

// Returns only lines that already end in a line feed. From "a\nb" comes just "a"; the unfinished
// rest appears in a later call, once its end has been written.
std::vector<std::wstring> ProbeLines(const std::wstring& log) {
    if (!support::FileExists(log)) return {};
    std::vector<std::uint8_t> bytes;
    try {
        bytes = support::ReadBytes(log);
    } catch (...) {
        return {};  // being written
    }
    const std::string text(bytes.begin(), bytes.end());
    // UTF-8 text never needs more UTF-16 units than it has bytes, so this size is enough, and the
    // resize below cuts it to the real length.
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                        wide.data(), static_cast<int>(wide.size()))));
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = wide.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(wide.substr(start, end - start));
    return lines;
}

MainProgram::MainProgram(const StartFolder& start) : process_(start / L"Quendra.exe", L"", start.Path()) {
    if (!process_.Started()) return;
    dialog_ = support::FindProcessWindow(process_.ProcessId());
    // Waits up to 400 * 50 ms, which is 20 seconds, for the dialog to become visible.
    for (int i = 0; i < 400 && dialog_ && !IsWindowVisible(dialog_); ++i) Sleep(50);
}

MainProgram::~MainProgram() {
    if (process_.Running()) {
        if (dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        if (process_.Wait(20000) == STILL_ACTIVE) process_.Kill();
    }
}

int MainProgram::MessageKind() const {
    // The property holds the kind plus one, because a missing property reads as 0. So -1 means
    // that no kind is set, and 3 stands for kind 2.
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(Item(IDC_MESSAGE), kMessageKindProperty))) - 1;
}

void MainProgram::Type(int id, const std::wstring& text) const {
    SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainProgram::Focus(int id) const {
    // With TRUE as the last value, the message takes a control handle. The dialog moves the focus
    // itself, so the control left behind gets its usual notification.
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

void MainProgram::Enter(int id, const std::wstring& text) const {
    Focus(id);
    Type(id, text);
    // The exit button takes the focus without doing anything by it.
    Focus(IDC_EXIT);
}

void MainProgram::Select(int id, int index) const {
    SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Setting the selection by message does not notify the dialog, so the change a user would
    // cause is reported by hand.
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
}

// Clicks the middle of the upper or lower half of the spin control: at a height of 20 that is y 5
// for up and y 15 for down.
void MainProgram::Arrow(int id, bool up) const {
    RECT area{};
    GetClientRect(Item(id), &area);
    const int x = (area.right - area.left) / 2;
    const int y = up ? (area.bottom - area.top) / 4 : (area.bottom - area.top) * 3 / 4;
    SendMessageW(Item(id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(Item(id), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void MainProgram::PressStart() const {
    // Posted, not sent, so that the test goes on while the program handles the click and can watch
    // what follows.
    PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_START_SPLIT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(IDC_START_SPLIT)));
}

bool MainProgram::WaitHidden(DWORD timeoutMs) const {
    return support::WaitUntil([this] { return !IsWindowVisible(dialog_); }, timeoutMs);
}

bool MainProgram::WaitShown(DWORD timeoutMs) const {
    // The wait also ends when the program exits, so a crash does not use up the whole timeout; the
    // second check then gives false.
    return support::WaitUntil([this] { return IsWindowVisible(dialog_) || !process_.Running(); }, timeoutMs) &&
           IsWindowVisible(dialog_);
}

// Gives a null handle if no box appears in time.
HWND MainProgram::WaitMessageBox(DWORD timeoutMs) const {
    BoxSearch search{process_.ProcessId(), dialog_, nullptr};
    support::WaitUntil(
        [&search] {
            EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

void MainProgram::Answer(HWND box, int button) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    // Waits until the box is gone, so that a following WaitMessageBox does not find the same one
    // again.
    support::WaitUntil([box] { return !IsWindow(box); }, 10000);
}

std::wstring MainProgram::BoxText(HWND box) {
    // The text of a standard message box sits in the control with this identifier.
    return support::WindowText(GetDlgItem(box, 0xFFFF));
}

}  // namespace quendra::app::test

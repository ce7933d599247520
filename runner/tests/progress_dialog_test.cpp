// The runner's progress dialog driven across processes: a host program runs the real dialog from
// a script of steps (dialog_host.cpp); the test finds it, reads and presses it, and reads its logs.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runner/progress_dialog.h"
#include "runner/runner_res.h"
#include "tests/support/test_support.h"

namespace {

using namespace quendra::test;
using quendra::kMsgCancelRun;
using quendra::kMsgMoveDialog;
using quendra::kMsgPositionReply;
using quendra::kMsgQueryPosition;
using quendra::runner::kMsgSetBarPositions;
using quendra::runner::kMsgSetBarRanges;
using quendra::runner::kMsgStepBars;

constexpr DWORD kPatienceMs = 20000;
const std::wstring kVersionSuffix = L" - Version 2.2.3.10";

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring Script(const std::vector<std::wstring>& steps) {
    std::wstring arguments;
    for (const std::wstring& step : steps) arguments += (arguments.empty() ? L"" : L" ") + Quote(step);
    return arguments;
}

// Waits for a condition that another process brings about.
template <typename Condition>
bool Eventually(Condition condition) {
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while (!condition()) {
        if (GetTickCount64() > deadline) return false;
        Sleep(10);
    }
    return true;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kPatienceMs, &result);
    return static_cast<LRESULT>(result);
}

// A host process with its dialog.
class Host {
public:
    explicit Host(const std::vector<std::wstring>& steps, bool findDialog = true)
        : process_(OwnFolder() + L"progress_dialog_host.exe", Script(steps)) {
        if (process_.Started() && findDialog) dialog_ = FindProcessWindow(process_.ProcessId());
        // The window is listed while it is still being built; the host answers once it pumps.
        if (dialog_ != nullptr) Send(dialog_, WM_NULL);
    }

    HWND Dialog() const { return dialog_; }
    DWORD ProcessId() const { return process_.ProcessId(); }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring Text(int id) const { return WindowText(Item(id)); }
    std::wstring Caption() const { return WindowText(dialog_); }
    void Click(int id) const { Send(Item(id), BM_CLICK); }
    void PostKey(WPARAM key) const { PostMessageW(dialog_, WM_KEYDOWN, key, 0); }
    bool PostToThread(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return PostThreadMessageW(process_.ThreadId(), message, wParam, lParam) != FALSE;
    }
    int Position(int barId) const { return static_cast<int>(Send(Item(barId), PBM_GETPOS)); }
    int Range(int barId) const { return static_cast<int>(Send(Item(barId), PBM_GETRANGE, FALSE)); }
    bool WaitForText(int id, const std::wstring& text) const {
        return Eventually([&] { return Text(id) == text; });
    }
    DWORD ExitCode() { return process_.Wait(kPatienceMs * 3); }
    bool Running() const { return process_.Running(); }

private:
    ChildProcess process_;
    HWND dialog_ = nullptr;
};

std::wstring MessageLine(int count, int current, int position, int range) {
    return L"分割 " + std::to_wstring(count) + L" ﾌｧｲﾙ：現在 " + std::to_wstring(current) + L" 番目： " +
           std::to_wstring(position) + L"MB / " + std::to_wstring(range) + L"MB を処理しました";
}

LONG_PTR ExtendedStyle(HWND window) {
    return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

TEST(ProgressDialog, ShowsItsTextsAndCancelDisablesTheButtons) {
    Host host({L"create:1,1", L"until:cancel"});
    ASSERT_NE(host.Dialog(), nullptr);
    EXPECT_EQ(host.Caption(), L" 分割処理中" + kVersionSuffix);
    EXPECT_EQ(host.Text(IDC_PROGRESS_MESSAGE), MessageLine(0, 0, 0, 0));
    EXPECT_EQ(host.Text(IDC_PAUSE_BUTTON), L"一時停止(&S)");
    EXPECT_EQ(host.Text(IDC_CANCEL_BUTTON), L"中止(&C)");
    EXPECT_NE(FindWindowExW(host.Dialog(), nullptr, L"Static", L"個別経過"), nullptr);
    EXPECT_NE(FindWindowExW(host.Dialog(), nullptr, L"Static", L"全体経過"), nullptr);
    EXPECT_TRUE(IsWindowVisible(host.Dialog()));
    const LONG_PTR listStyle = GetWindowLongPtrW(host.Item(IDC_ROW_LIST), GWL_STYLE);
    EXPECT_EQ(listStyle & (LVS_TYPEMASK | LVS_NOCOLUMNHEADER | LVS_OWNERDATA),
              LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_OWNERDATA);

    host.Click(IDC_CANCEL_BUTTON);
    EXPECT_EQ(host.ExitCode(), 2u);  // cancellation requested, not paused
}

// Without -d the dialog keeps its resource texts; with -a it never takes the focus.
TEST(ProgressDialog, CreationSettings) {
    struct Case {
        const wchar_t* create;
        std::wstring caption;
        bool updated;
        bool noActivate;
    };
    const Case cases[] = {
        {L"create:0,1", L" 処理中．．．", false, false},
        {L"create:1,0", L" 分割処理中" + kVersionSuffix, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        Host host({c.create, L"counts:3,2", L"ranges:10,100", L"positions:4,40", L"until:cancel"});
        ASSERT_NE(host.Dialog(), nullptr);
        EXPECT_TRUE(IsWindowVisible(host.Dialog()));
        EXPECT_EQ(host.Caption(), c.caption);
        EXPECT_EQ(host.Text(IDC_PROGRESS_MESSAGE), c.updated ? MessageLine(3, 2, 40, 100) : L"");
        EXPECT_EQ(host.Position(IDC_OVERALL_BAR), c.updated ? 40 : 0);
        EXPECT_EQ((ExtendedStyle(host.Dialog()) & WS_EX_NOACTIVATE) != 0, c.noActivate);
        host.Click(IDC_CANCEL_BUTTON);  // live also without -d
        EXPECT_EQ(host.ExitCode(), 2u);
    }
}

// The flags are read from the exit code: three presses leave the run paused.
TEST(ProgressDialog, PauseByButtonAndByEnter) {
    Host host({L"create:1,1", L"until:cancel"});
    ASSERT_NE(host.Dialog(), nullptr);

    host.Click(IDC_PAUSE_BUTTON);
    EXPECT_EQ(host.Text(IDC_PAUSE_BUTTON), L"分割再開(&S)");
    host.PostKey(VK_RETURN);  // the default button
    EXPECT_TRUE(host.WaitForText(IDC_PAUSE_BUTTON, L"一時停止(&S)"));
    host.Click(IDC_PAUSE_BUTTON);
    EXPECT_TRUE(host.WaitForText(IDC_PAUSE_BUTTON, L"分割再開(&S)"));
    host.Click(IDC_CANCEL_BUTTON);
    EXPECT_FALSE(IsWindowEnabled(host.Item(IDC_PAUSE_BUTTON)));
    EXPECT_FALSE(IsWindowEnabled(host.Item(IDC_CANCEL_BUTTON)));
    EXPECT_EQ(host.ExitCode(), 3u);  // paused and cancelled
}

// The workers' bar messages, in order: steps are bounded by the ranges, -1 keeps a bar,
// and once a cancellation is requested steps no longer move anything.
TEST(ProgressDialog, BarMessages) {
    Host host({L"create:1,1", L"counts:3,2", L"ranges:10,100", L"positions:4,40", L"until:cancel", L"row:a|b",
               L"until:cleared"});
    ASSERT_NE(host.Dialog(), nullptr);
    struct Step {
        UINT message;
        int individual, overall;
        bool cancelFirst;
        int individualPosition, overallPosition, individualRange, overallRange;
    };
    const Step steps[] = {
        {kMsgStepBars, 5, 70, false, 9, 100, 10, 100},         {kMsgStepBars, 5, 0, false, 10, 100, 10, 100},
        {kMsgSetBarPositions, -1, 20, false, 10, 20, 10, 100}, {kMsgSetBarPositions, 3, -1, false, 3, 20, 10, 100},
        {kMsgSetBarRanges, 50, 200, false, 3, 20, 50, 200},    {kMsgStepBars, 1, 1, true, 3, 20, 50, 200},
        {kMsgSetBarPositions, 0, 0, false, 0, 0, 50, 200},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.message << " " << step.individual << "," << step.overall);
        if (step.cancelFirst) host.Click(IDC_CANCEL_BUTTON);
        Send(host.Dialog(), step.message, static_cast<WPARAM>(static_cast<INT_PTR>(step.individual)),
             static_cast<LPARAM>(step.overall));
        EXPECT_EQ(host.Position(IDC_INDIVIDUAL_BAR), step.individualPosition);
        EXPECT_EQ(host.Position(IDC_OVERALL_BAR), step.overallPosition);
        EXPECT_EQ(host.Range(IDC_INDIVIDUAL_BAR), step.individualRange);
        EXPECT_EQ(host.Range(IDC_OVERALL_BAR), step.overallRange);
        EXPECT_EQ(host.Text(IDC_PROGRESS_MESSAGE), MessageLine(3, 2, step.overallPosition, step.overallRange));
    }
    Send(host.Dialog(), WM_CLOSE);
    EXPECT_EQ(host.ExitCode(), 2u);
}

// 32965 is answered with 32966 and the dialog's left and top; 32964 moves it, keeping its size;
// 32967 requests the cancellation and leaves the buttons usable.
TEST(ProgressDialog, PositionMessages) {
    Host host({L"create:1,1,120,80", L"until:cancel", L"until:paused"});
    ASSERT_NE(host.Dialog(), nullptr);
    HWND own = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    const auto reportedPosition = [&] {
        EXPECT_TRUE(host.PostToThread(kMsgQueryPosition, reinterpret_cast<WPARAM>(own)));
        MSG reply = {};
        const bool answered = Eventually(
            [&] { return PeekMessageW(&reply, own, kMsgPositionReply, kMsgPositionReply, PM_REMOVE) != FALSE; });
        EXPECT_TRUE(answered);
        return POINT{static_cast<int>(reply.wParam), static_cast<int>(reply.lParam)};
    };
    RECT before = {};
    GetWindowRect(host.Dialog(), &before);
    EXPECT_EQ(before.left, 120);
    EXPECT_EQ(before.top, 80);
    POINT reported = reportedPosition();
    EXPECT_EQ(reported.x, 120);
    EXPECT_EQ(reported.y, 80);

    for (const POINT target : {POINT{300, 250}, POINT{-20, 10}}) {
        host.PostToThread(kMsgMoveDialog, static_cast<WPARAM>(static_cast<INT_PTR>(target.x)), target.y);
        reported = reportedPosition();  // answered after the move: one queue
        EXPECT_EQ(reported.x, target.x);
        EXPECT_EQ(reported.y, target.y);
        RECT after = {};
        GetWindowRect(host.Dialog(), &after);
        EXPECT_EQ(after.left, target.x);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    }
    // Minimised, it reports the place it comes back to, not the parking place far off the screen.
    ShowWindow(host.Dialog(), SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(host.Dialog()));
    reported = reportedPosition();
    EXPECT_EQ(reported.x, -20);
    EXPECT_EQ(reported.y, 10);
    ShowWindow(host.Dialog(), SW_RESTORE);

    host.PostToThread(kMsgCancelRun);
    reportedPosition();  // the cancellation has been handled before this answer
    EXPECT_TRUE(IsWindowEnabled(host.Item(IDC_PAUSE_BUTTON)));
    EXPECT_TRUE(IsWindowEnabled(host.Item(IDC_CANCEL_BUTTON)));
    host.Click(IDC_PAUSE_BUTTON);
    EXPECT_EQ(host.ExitCode(), 3u);
    DestroyWindow(own);
}

// The end of the run: final texts, then the wait for 閉じる, which a countdown, the button,
// the close box or Escape ends.
TEST(ProgressDialog, EndOfRunWait) {
    enum class End { ByItself, Button, CloseBox, Escape };
    struct Case {
        const wchar_t* outcome;
        const wchar_t* wait;
        std::wstring message, caption;
        End end;
    };
    const Case cases[] = {
        {L"outcome:finished,3", L"wait:2", L"分割処理が終了しました", L" 分割処理終了", End::ByItself},
        {L"outcome:finished,3", L"wait:0", L"分割処理が終了しました", L" 分割処理終了", End::ByItself},
        {L"outcome:cancelled,3", L"wait:-1", L"分割処理が中止されました", L" 分割処理中止", End::Button},
        {L"outcome:failed,3", L"wait:-1", L"分割処理が異常終了しました", L" 分割処理異常終了", End::CloseBox},
        {L"outcome:failed,3", L"wait:30", L"分割処理が異常終了しました", L" 分割処理異常終了", End::Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.outcome) + L" " + c.wait);
        const bool atOnce = std::wstring(c.wait) == L"wait:0";
        Host host({L"create:1,1", L"ranges:10,100", L"positions:4,40", c.outcome, c.wait}, !atOnce);
        if (atOnce) {
            EXPECT_EQ(host.ExitCode(), 0u);
            continue;
        }
        ASSERT_NE(host.Dialog(), nullptr);
        EXPECT_TRUE(Eventually([&] { return host.Text(IDC_CANCEL_BUTTON).starts_with(L"閉じる(&C)"); }));
        EXPECT_EQ(host.Text(IDC_PROGRESS_MESSAGE), c.message);
        EXPECT_EQ(host.Caption(), c.caption + kVersionSuffix);
        EXPECT_FALSE(IsWindowEnabled(host.Item(IDC_PAUSE_BUTTON)));
        EXPECT_TRUE(IsWindowEnabled(host.Item(IDC_CANCEL_BUTTON)));
        EXPECT_EQ(host.Position(IDC_OVERALL_BAR), c.outcome == std::wstring(L"outcome:cancelled,3") ? 0 : 40);
        // A late bar message leaves the final text alone.
        Send(host.Dialog(), kMsgStepBars, 1, 1);
        EXPECT_EQ(host.Text(IDC_PROGRESS_MESSAGE), c.message);

        switch (c.end) {
            case End::ByItself: {
                std::set<std::wstring> seen;
                while (host.Running()) {
                    seen.insert(host.Text(IDC_CANCEL_BUTTON));
                    Sleep(20);
                }
                seen.erase(L"");  // the window already gone
                for (const std::wstring& text : seen) {
                    EXPECT_TRUE(text == L"閉じる(&C) [2秒]" || text == L"閉じる(&C) [1秒]")
                        << testing::PrintToString(text);
                }
                EXPECT_TRUE(seen.count(L"閉じる(&C) [1秒]"));
                break;
            }
            case End::Button:
                EXPECT_EQ(host.Text(IDC_CANCEL_BUTTON), L"閉じる(&C)");
                EXPECT_TRUE(host.Running());
                host.Click(IDC_CANCEL_BUTTON);
                break;
            case End::CloseBox:
                EXPECT_TRUE(host.Running());
                PostMessageW(host.Dialog(), WM_CLOSE, 0, 0);
                break;
            case End::Escape:
                host.PostKey(VK_ESCAPE);
                break;
        }
        EXPECT_EQ(host.ExitCode(), 0u);  // the wait clears the cancellation request
    }
}

// The close box and Escape during the run clear the rows and leave the dialog on the screen;
// later rows start a new list and the current file's log.
TEST(ProgressDialog, CloseDuringTheRunClearsTheRows) {
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close box");
        TempFolder folder;
        const std::wstring log = folder / L"動画.avi.log";
        Host host({L"create:1,1", L"row:分割開始|1", L"row:処理ﾌｧｲﾙ|2", L"until:cleared", L"row:出力ﾌｧｲﾙ|3",
                   L"until:cancel", L"log:" + log});
        ASSERT_NE(host.Dialog(), nullptr);
        if (byEscape) {
            host.PostKey(VK_ESCAPE);
        } else {
            Send(host.Dialog(), WM_CLOSE);
        }
        EXPECT_TRUE(Eventually([&] { return IsWindowVisible(host.Dialog()) != FALSE; }));
        host.PostToThread(kMsgCancelRun);
        EXPECT_EQ(host.ExitCode(), 2u);
        EXPECT_EQ(SplitLines(ReadAnsiText(log)), std::vector<std::wstring>{L"\"出力ﾌｧｲﾙ\",\"3\""});
    }
}

// Each log holds the rows since the previous one, in the ANSI code page (932 here) with CR LF;
// quotes stay single, a line break in a text makes two lines; a log that cannot be created is
// skipped without a word, and rows after the window is gone are dropped.
TEST(ProgressDialog, FileLogs) {
    TempFolder folder;
    const std::wstring first = folder / L"動画.avi.log", second = folder / L"ｴﾗｰ.bin.log";
    const std::wstring third = folder / L"三番目.log", fourth = folder / L"四番目.log";
    Host host({L"create:0,1", L"row:分割開始|2024/05/06 07:08:09", L"row:ﾌｧｲﾙｻｲｽﾞ|1.00 MB (1,048,576 Byte)",
               L"row:ｴﾗｰ|Z:^^out\\保存先^n保存先のディスク空き容量が足りません", L"row:警告|^qquoted^q, \"",
               L"log:" + first, L"row:分割開始|2", L"row:分割終了|正常", L"log:" + second,
               L"row:処理ﾌｧｲﾙ|after a failed log", L"log:" + folder.Path() + L"無い\\x.log", L"row:分割終了|異常",
               L"log:" + third, L"destroy", L"row:分割開始|dropped", L"log:" + fourth});
    EXPECT_EQ(host.ExitCode(), 0u);

    const std::vector<std::uint8_t> bytes = ReadBytes(first);
    const std::vector<std::uint8_t> firstLine = {'"', 0x95, 0xAA, 0x8A, 0x84, 0x8A, 0x4A, 0x8E, 0x6E, '"', ','};
    ASSERT_GE(bytes.size(), firstLine.size());
    EXPECT_TRUE(std::equal(firstLine.begin(), firstLine.end(), bytes.begin()));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));

    const std::vector<std::wstring> expectedFirst = {
        L"\"分割開始\",\"2024/05/06 07:08:09\"",
        L"\"ﾌｧｲﾙｻｲｽﾞ\",\"1.00 MB (1,048,576 Byte)\"",
        L"\"ｴﾗｰ\",\"Z:^out\\保存先",
        L"保存先のディスク空き容量が足りません\"",
        L"\"警告\",\"\"quoted\", \"\"",
    };
    EXPECT_EQ(SplitLines(ReadAnsiText(first)), expectedFirst);
    EXPECT_EQ(SplitLines(ReadAnsiText(second)),
              (std::vector<std::wstring>{L"\"分割開始\",\"2\"", L"\"分割終了\",\"正常\""}));
    EXPECT_EQ(SplitLines(ReadAnsiText(third)), std::vector<std::wstring>{L"\"分割終了\",\"異常\""});
    EXPECT_TRUE(FileExists(fourth));
    EXPECT_EQ(SizeOfFile(fourth), 0);
}

// A content wider than its cell shows its text, cut to 1011 characters, as a tool tip.
TEST(ProgressDialog, ToolTipOfACellThatDoesNotFit) {
    std::wstring longText;
    for (int i = 0; longText.size() < 1500; ++i) longText += L"保存先\\フォルダ" + std::to_wstring(i);
    Host host({L"create:1,1", L"row:出力ﾌｫﾙﾀﾞ|" + longText, L"until:cancel"});
    ASSERT_NE(host.Dialog(), nullptr);
    HWND list = host.Item(IDC_ROW_LIST);
    // The list shows new rows a moment after they are added.
    ASSERT_TRUE(Eventually([&] { return Send(list, LVM_GETITEMCOUNT) == 1; }));
    // The pointer is shared with the other tests' windows on the same display: keep the dialog on top.
    SetWindowPos(host.Dialog(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    POINT point = {static_cast<int>(Send(list, LVM_GETCOLUMNWIDTH, 0)) + 40, 4};
    ClientToScreen(list, &point);
    HWND tip = nullptr;
    EXPECT_TRUE(Eventually([&] {
        // Into the list, then within the cell: the tip waits for the pointer to rest there.
        SetCursorPos(point.x - 5, point.y);
        SetCursorPos(point.x, point.y);
        for (int i = 0; i < 30; ++i) {
            tip = FindProcessWindow(host.ProcessId(), L"tooltips_class32", 0);
            if (tip != nullptr && IsWindowVisible(tip)) return true;
            Sleep(50);
        }
        return false;
    }));
    EXPECT_EQ(WindowText(tip), longText.substr(0, 1011));
    host.PostToThread(kMsgCancelRun);
    EXPECT_EQ(host.ExitCode(), 2u);
}

// Through the real runner: a split with -d -c 2 ends by itself after its countdown and logs its rows.
TEST(ProgressDialog, RunnerCountdownEndsByItself) {
    TempFolder folder;
    const std::wstring source = folder / L"動画.bin", destination = folder.Path();
    WriteBytes(source, PatternBytes(3 * 1048576 + 1000));
    ChildProcess runner(ProgramFolder() + L"QuendraRun.exe",
                        L"-d -c 2 -l -s 1 " + Quote(destination) + L" " + Quote(source));
    HWND dialog = FindProcessWindow(runner.ProcessId());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Eventually([&] { return WindowText(GetDlgItem(dialog, IDC_CANCEL_BUTTON)) == L"閉じる(&C) [1秒]"; }));
    EXPECT_EQ(WindowText(dialog), L" 分割処理終了" + kVersionSuffix);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PROGRESS_MESSAGE)), L"分割処理が終了しました");
    EXPECT_EQ(runner.Wait(kPatienceMs * 3), 0u);
    const std::vector<std::wstring> log = SplitLines(ReadAnsiText(folder / L"動画.bin.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log.front().starts_with(L"\"分割開始\",\""));
    EXPECT_TRUE(log.back().starts_with(L"\"分割終了\",\"正常 "));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::wstring& line) { return line.starts_with(L"\"出力ﾌｧｲﾙ\","); }),
              4);
}

// In a dark high-contrast scheme the runner's rows stay readable: its list paints its own light
// stripes, and with them its own dark text, not the scheme's white.
TEST(ProgressDialog, RunnerRowsReadableInADarkScheme) {
    const ScopedDarkScheme dark;
    TempFolder folder;
    const std::wstring source = folder / L"暗い.bin", destination = folder.Path();
    WriteBytes(source, PatternBytes(1000));
    ChildProcess runner(ProgramFolder() + L"QuendraRun.exe", L"-d -s 1 " + Quote(destination) + L" " + Quote(source));
    HWND dialog = FindProcessWindow(runner.ProcessId());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Eventually([&] { return WindowText(GetDlgItem(dialog, IDC_CANCEL_BUTTON)) == L"閉じる(&C)"; }));
    // The first row, "分割開始" and its time.
    EXPECT_TRUE(ShowsEventually(GetDlgItem(dialog, IDC_ROW_LIST), [](const ScreenImage& image) {
        const RECT firstRow{0, 1, image.width, 13};
        return image.LightIn(firstRow) > image.width * 12 / 2 && image.DarkIn(firstRow) > 20;
    })) << "dark text on a light stripe";
    Send(GetDlgItem(dialog, IDC_CANCEL_BUTTON), BM_CLICK);
    EXPECT_EQ(runner.Wait(kPatienceMs), 0u);
}

// A top-level dialog of a process with the given caption (the runner's message boxes are titled
// "QuendraRun", its progress dialog otherwise).
HWND FindCaptionedDialog(DWORD processId, const std::wstring& caption) {
    struct Search {
        DWORD processId;
        const std::wstring* caption;
        HWND found;
    } search{processId, &caption, nullptr};
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    while (search.found == nullptr && GetTickCount64() < deadline) {
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (owner != s->processId || std::wstring(name) != L"#32770" || WindowText(window) != *s->caption)
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(20);
    }
    return search.found;
}

// The runner's overwrite question (-e) holds the run before its first piece: the dialog is paused
// then, and the question answered Yes, so that the pause is in place before any data could move,
// however fast the machine is. The paused dialog, or null.
HWND PauseAtTheQuestion(const ChildProcess& runner, const std::wstring& fileName) {
    HWND question = FindCaptionedDialog(runner.ProcessId(), L"QuendraRun");
    HWND dialog = FindCaptionedDialog(runner.ProcessId(), L" 分割処理中 [1 / 1 : " + fileName + L"]" + kVersionSuffix);
    if (question == nullptr || dialog == nullptr) return nullptr;
    // The question box disables its owner; the command still reaches the dialog.
    Send(dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE_BUTTON, BN_CLICKED),
         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PAUSE_BUTTON)));
    if (WindowText(GetDlgItem(dialog, IDC_PAUSE_BUTTON)) != L"分割再開(&S)") return nullptr;
    Send(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(question, IDYES)));
    return dialog;
}

// Through the real runner with a 1 MB buffer: while paused no data moves; resumed, the split completes.
TEST(ProgressDialog, RunnerPauseStopsTheData) {
    TempFolder folder;
    const std::wstring source = folder / L"大きい.bin", destination = folder.Path();
    constexpr std::int64_t kSize = 64ll * 1048576;
    WriteBytes(source, PatternBytes(static_cast<size_t>(kSize)));
    WriteBytes(source + L".001", PatternBytes(10));
    ChildProcess runner(ProgramFolder() + L"QuendraRun.exe",
                        L"-d -e -c 0 -t 1 -s 64 " + Quote(destination) + L" " + Quote(source));
    HWND dialog = PauseAtTheQuestion(runner, L"大きい.bin");
    ASSERT_NE(dialog, nullptr);

    // The writer replaces the old piece, then nothing is read while paused.
    EXPECT_TRUE(Eventually([&] { return SizeOfFile(source + L".001") == 0; }));
    Sleep(1500);
    EXPECT_EQ(SizeOfFile(source + L".001"), 0);
    EXPECT_TRUE(runner.Running());

    Send(GetDlgItem(dialog, IDC_PAUSE_BUTTON), BM_CLICK);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PAUSE_BUTTON)), L"一時停止(&S)");
    EXPECT_EQ(runner.Wait(kPatienceMs * 6), 0u);
    EXPECT_EQ(ReadBytes(source + L".001"), PatternBytes(static_cast<size_t>(kSize)));
}

// Through the real runner: paused, then the piece in turn cannot be created (a folder stands under its
// name). The run ends with its error row and 99 while still paused; the readers that wait out the
// pause must not hold the dialog, which takes the resume.
TEST(ProgressDialog, RunnerPausedEndsAtAPieceThatFails) {
    TempFolder folder;
    const std::wstring source = folder / L"停止中.bin", destination = folder.Path();
    WriteBytes(source, PatternBytes(12 * 1048576));
    ASSERT_TRUE(CreateDirectoryW((source + L".001").c_str(), nullptr));
    ChildProcess runner(ProgramFolder() + L"QuendraRun.exe",
                        L"-d -e -l -c 0 -t 1 -s 4 " + Quote(destination) + L" " + Quote(source));
    ASSERT_NE(PauseAtTheQuestion(runner, L"停止中.bin"), nullptr);

    const DWORD code = runner.Wait(kPatienceMs * 3);
    if (code == STILL_ACTIVE) runner.Kill();
    ASSERT_EQ(code, 99u) << "the paused run ends at the failed piece";
    const std::vector<std::wstring> log = SplitLines(ReadAnsiText(source + L".log"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::wstring& line) { return line.starts_with(L"\"ｴﾗｰ\","); }),
              1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with(L"\"分割終了\",\"異常 "));
    EXPECT_EQ(ListFolder(destination), (std::vector<std::wstring>{L"停止中.bin", L"停止中.bin.001", L"停止中.bin.log"}));
}

// Through the real runner: a cancellation while the verification pass reads the pieces back gives the
// row "ﾍﾞﾘﾌｧｲ中止", removes the file's outputs and ends the run with 1. The test hook pauses the pass as
// its first worker starts (a switch of the runner's test build), so the cancel arrives there however
// fast the machine is.
TEST(ProgressDialog, RunnerCancelDuringVerification) {
    TempFolder folder;
    const std::wstring source = folder / L"検査.bin", destination = folder.Path();
    WriteBytes(source, PatternBytes(8 * 1048576));
    std::unique_ptr<ChildProcess> runner;
    {
        const ScopedEnvironment pauseVerification(L"QUENDRA_TEST_PAUSE_VERIFICATION", L"1");
        runner = std::make_unique<ChildProcess>(
            TestBuildFolder() + L"QuendraRun.exe",
            L"-d -v -l -k -c 0 -t 1 -s 2 " + Quote(destination) + L" " + Quote(source));
    }
    HWND dialog = FindProcessWindow(runner->ProcessId());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Eventually([&] { return WindowText(GetDlgItem(dialog, IDC_PAUSE_BUTTON)) == L"分割再開(&S)"; }));
    ASSERT_TRUE(WindowText(dialog).starts_with(L" ベリファイ処理中 [1 / 1 : 検査.bin]"));
    PostThreadMessageW(runner->ThreadId(), kMsgCancelRun, 0, 0);
    EXPECT_EQ(runner->Wait(kPatienceMs * 3), 1u);

    const std::vector<std::wstring> log = SplitLines(ReadAnsiText(folder / L"検査.bin.log"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::wstring& line) { return line.starts_with(L"\"ﾍﾞﾘﾌｧｲ中止\","); }),
              1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::wstring& line) { return line.starts_with(L"\"ﾍﾞﾘﾌｧｲ成功\","); }),
              0);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with(L"\"分割終了\",\"中止 "));
    EXPECT_EQ(ListFolder(destination), (std::vector<std::wstring>{L"検査.bin", L"検査.bin.log"}));
}

}  // namespace

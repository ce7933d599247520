// The frame around a stand-in main dialog, in-process: tray, close paths, About box, help.
// The dialog runs on its own thread as the program's would; the test drives it from outside.
#include "main/frame/main_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "main/main_res.h"
#include "main/tests/recording_seams.h"
#include "shared/dialog.h"
#include "tests/support/test_support.h"

namespace quendra::app {

namespace {

using namespace std::chrono_literals;

constexpr int kStandInDialog = 500;
constexpr int kExitButton = 1051;
constexpr int kEdit = 1000;

// Forwards commands and messages to the frame under test and records what the frame asks of its
// host. The counters and flags are atomic because the dialog's thread and the test's thread both
// use them.
class StandInDialog : public Dialog, public MainFrameHost {
public:
    explicit StandInDialog(const ApplicationRecord& record) : frame_(GetModuleHandleW(nullptr), record, *this) {}

    std::atomic<int> exits{0}, ends{0}, watchingToggles{0};
    std::atomic<bool> watching{false}, monitorRunning{false};

    // The count rises before End, so a test that has seen the dialog end reads the final number.
    void ExitProgram() override {
        ++exits;
        End(0);
    }
    void EndProgram() override {
        ++ends;
        End(0);
    }
    bool AutoClose() const override { return false; }
    int AfterRunAction() const override { return 0; }
    bool Watching() const override { return watching; }
    bool MonitorRunning() const override { return monitorRunning; }
    // Only counts: watching keeps the value the test gave it, so the menu state never shifts by
    // itself.
    void ToggleWatching() override { ++watchingToggles; }

protected:
    bool OnInit() override {
        icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN));
        frame_.Attach(Window(), icon_, icon_);
        return true;
    }
    // Only the exit button is handled here. Tray commands, kTrayExit included, fall through to the
    // frame, so a counted exit from that item shows that the frame called back into its host.
    bool OnCommand(int id, int /*code*/, HWND /*control*/) override {
        if (id == kExitButton) {
            ExitProgram();
            return true;
        }
        return frame_.HandleCommand(id);
    }
    // WM_CLOSE ends the dialog without touching exits or ends and before the frame sees the
    // message, which leaves icon removal to OnDestroy.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override {
        if (message == WM_CLOSE) {
            End(0);
            return true;
        }
        return frame_.HandleMessage(message, wParam, lParam, result);
    }
    void OnDestroy() override { frame_.HandleDestroy(); }

private:
    MainFrame frame_;
    HICON icon_ = nullptr;
};

ApplicationRecord TestRecord(const std::wstring& startFolder) {
    ApplicationRecord record = ReadApplicationRecord();
    record.baseName = L"QuendraFrameTest";
    record.version.internalName = L"Quendra";
    record.version.productName = L"Quendra";
    record.version.versionText = L"2.2.3.10";
    record.version.legalCopyright = L"Copyright (C) 2026 Quendra Project";
    record.environment.currentFolder = startFolder;
    return record;
}

// The stand-in dialog on a thread of its own with an ordinary dialog loop.
class RunningFrame {
public:
    RunningFrame() : record_(TestRecord(folder_.Path())) {
        // Cleared before the thread starts, so documents opened by an earlier test are not counted
        // in this one.
        test::Seams() = {};
        // The window must be created on the thread that runs the loop, because Windows delivers a
        // window's messages to the thread that created it.
        thread_ = std::thread([this] {
            dialog_ = std::make_unique<StandInDialog>(record_);
            HWND window = dialog_->CreateModeless(GetModuleHandleW(nullptr), kStandInDialog, nullptr);
            ShowWindow(window, SW_SHOWNORMAL);
            // Stored after dialog_ is set and the window shown. A non-null value therefore tells
            // the waiting constructor that Host() and Window() are ready.
            window_ = window;
            MSG message;
            // The dialog is modeless, so nothing else ends this loop: IsWindow turns false once a
            // dispatched message has destroyed the window, and GetMessageW gives 0 on quit or -1
            // on error.
            while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(window, &message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            ended_ = true;
        });
        quendra::test::WaitUntil([this] { return window_.load() != nullptr; });
    }
    ~RunningFrame() {
        // Posts the exit command because a window can be destroyed only by its own thread. When a
        // test has already ended the dialog, only the join remains. The join comes before any
        // member is destroyed, as the thread uses them.
        if (IsWindow(window_)) PostMessageW(window_, WM_COMMAND, kExitButton, 0);
        thread_.join();
    }

    HWND Window() const { return window_; }
    StandInDialog& Host() { return *dialog_; }
    const ApplicationRecord& Record() const { return record_; }
    bool Ended() const { return ended_; }
    bool TrayIconPresent() const {
        // Modifying answers only for an icon the shell holds.
        NOTIFYICONDATAW data{};
        // The window and the id together name the icon. uFlags stays 0, so the probe alters
        // neither picture, tip nor callback.
        data.cbSize = NOTIFYICONDATAW_V3_SIZE;
        data.hWnd = window_;
        data.uID = kTrayIconId;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }

private:
    // Must stay declared before record_, whose initialiser reads this folder's path.
    quendra::test::TempFolder folder_{L"トレイ"};
    ApplicationRecord record_;
    std::unique_ptr<StandInDialog> dialog_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// "#32770" is the system's class for dialogs. A window that exists but is not yet visible gives
// null, so callers can poll until it is really shown.
HWND VisibleDialog(const wchar_t* title) {
    HWND window = FindWindowW(L"#32770", title);
    return window && IsWindowVisible(window) ? window : nullptr;
}

std::wstring Text(HWND window, int id) {
    return quendra::test::WindowText(GetDlgItem(window, id));
}

// A message box of this process showing text; null when there is none.
HWND MessageBoxWith(const std::wstring& text) {
    // EnumWindows passes a single parameter, so the wanted text and the result travel together in
    // one struct.
    struct Search {
        const std::wstring* text;
        HWND found;
    } search{&text, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
            // 0xFFFF is the id of the text control in a message box. Returning TRUE moves on to
            // the next window, FALSE below stops at the first match.
            if (quendra::test::WindowText(GetDlgItem(window, 0xFFFF)) != *s->text) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}


}  // namespace

TEST(MainFrame, MinimiseGoesToTheTrayAndComesBack) {
    RunningFrame frame;
    HWND window = frame.Window();
    // Back by the icon's double click, then by the menu item.
    for (const bool byMenu : {false, true}) {
        // SendMessageW returns only after the dialog's thread has handled the message, so the
        // checks that follow need no waiting.
        SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(frame.TrayIconPresent());
        if (byMenu) {
            SendMessageW(window, WM_COMMAND, kTrayShowMain, 0);
        } else {
            // In the version 3 layout the callback carries the icon id in wParam and the mouse
            // message in lParam.
            SendMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDBLCLK);
        }
        EXPECT_TRUE(IsWindowVisible(window)) << byMenu;
        EXPECT_FALSE(IsIconic(window)) << byMenu;
        EXPECT_FALSE(frame.TrayIconPresent()) << byMenu;
    }
    // Other mouse events on the icon change nothing.
    SendMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_MOUSEMOVE);
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST(MainFrame, TrayMenuEnablesTheWatchItemsOnlyWhileTheMonitorRuns) {
    RunningFrame frame;
    struct Case {
        bool watching, running, start, stop;
    };
    for (const Case c :
         {Case{false, false, false, false}, Case{false, true, true, false}, Case{true, true, false, true}}) {
        frame.Host().watching = c.watching;
        frame.Host().monitorRunning = c.running;
        // Posted, not sent: an open menu runs its own message loop on the dialog's thread, and a
        // sent message could hold the test until the menu closed.
        PostMessageW(frame.Window(), kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
        HWND menuWindow = nullptr;
        // "#32768" is the system's class for menu windows.
        ASSERT_TRUE(quendra::test::WaitUntil(
            [&] { return (menuWindow = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menuWindow); }));
        auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        ASSERT_NE(menu, nullptr);
        const auto enabled = [&](int id) {
            // For an id the menu lacks, GetMenuState returns -1, which has all bits set, so a
            // missing item counts as not enabled.
            return (GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
        };
        EXPECT_EQ(enabled(kTrayStartWatching), c.start);
        EXPECT_EQ(enabled(kTrayStopWatching), c.stop);
        for (int id : {kTrayShowMain, kTrayHelp, kTrayAbout, kTrayExit}) EXPECT_TRUE(enabled(id)) << id;
        wchar_t exitText[64] = {};
        GetMenuStringW(menu, kTrayExit, exitText, 64, MF_BYCOMMAND);
        EXPECT_STREQ(exitText, L"Quendraの終了 (&X)");
        // Closes the menu without a choice. The wait after it keeps the next case from finding
        // this menu instead of its own.
        PostMessageW(frame.Window(), WM_CANCELMODE, 0, 0);
        ASSERT_TRUE(quendra::test::WaitUntil([&] { return !IsWindowVisible(menuWindow); }));
    }
    // The watch items go to watch mode's own toggle.
    SendMessageW(frame.Window(), WM_COMMAND, kTrayStartWatching, 0);
    SendMessageW(frame.Window(), WM_COMMAND, kTrayStopWatching, 0);
    EXPECT_EQ(frame.Host().watchingToggles, 2);
}

TEST(MainFrame, AnItemChosenInTheTrayMenuReachesTheDialog) {
    RunningFrame frame;
    SendMessageW(frame.Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(IsWindowVisible(frame.Window()));
    PostMessageW(frame.Window(), kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
    HWND menuWindow = nullptr;
    ASSERT_TRUE(quendra::test::WaitUntil(
        [&] { return (menuWindow = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menuWindow); }));
    // "メイン画面の表示 (&D)" by its key, as a user picks it. The character goes to the menu's own
    // queue: a key sent through the display reaches whichever window another test has just raised.
    PostMessageW(frame.Window(), WM_CHAR, L'd', 0);
    // The key is only posted and the menu's command follows later, so the result has to be polled
    // for.
    EXPECT_TRUE(quendra::test::WaitUntil([&] { return IsWindowVisible(frame.Window()) != FALSE; }));
    EXPECT_FALSE(frame.TrayIconPresent());
}

TEST(MainFrame, TrayExitTakesTheExitButtonsWay) {
    RunningFrame frame;
    PostMessageW(frame.Window(), WM_COMMAND, kTrayExit, 0);
    ASSERT_TRUE(quendra::test::WaitUntil([&] { return frame.Ended(); }));
    EXPECT_EQ(frame.Host().exits, 1);
}

TEST(MainFrame, AboutBoxShowsTheProgramAndTheSystem) {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // RtlGetVersion reports the real system version, whereas GetVersionExW depends on the
    // program's manifest.
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    ASSERT_EQ(rtlGetVersion(&version), 0);
    // Version 10.0 build 19045 gives "   10.0.19045 ". The trailing space stays even when no
    // service pack text follows.
    std::wstring versionLine = L"   " + std::to_wstring(version.dwMajorVersion) + L"." +
                               std::to_wstring(version.dwMinorVersion) + L"." +
                               std::to_wstring(version.dwBuildNumber) + L" ";
    if (version.szCSDVersion[0] != 0) versionLine += std::wstring(L"(") + version.szCSDVersion + L")";
    wchar_t user[257] = {}, computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD userLength = 257, computerLength = MAX_COMPUTERNAME_LENGTH + 1;
    GetUserNameW(user, &userLength);
    GetComputerNameW(computer, &computerLength);

    RunningFrame frame;
    // From the system menu while shown, then from the tray while hidden.
    for (const bool fromTray : {false, true}) {
        if (fromTray) {
            SendMessageW(frame.Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            // Posted because the box is modal: a sent command could return only after the box was
            // closed, and closing it is this thread's job.
            PostMessageW(frame.Window(), WM_COMMAND, kTrayAbout, 0);
        } else {
            PostMessageW(frame.Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        }
        HWND about = nullptr;
        ASSERT_TRUE(
            quendra::test::WaitUntil([&] { return (about = VisibleDialog(L"Quendraのバージョン情報")) != nullptr; }));
        EXPECT_EQ(Text(about, 1060), L"Quendra Version 2.2.3.10");
        EXPECT_EQ(Text(about, 1061), L"Copyright (C) 2026 Quendra Project");
        const std::wstring system = Text(about, 1062);
        const auto lines = [&] {
            std::vector<std::wstring> result;
            size_t start = 0;
            // Cuts at each line feed. The piece after the last one is added below the loop, so
            // four line feeds make the five lines expected.
            for (size_t end; (end = system.find(L'\n', start)) != std::wstring::npos; start = end + 1)
                result.push_back(system.substr(start, end - start));
            result.push_back(system.substr(start));
            return result;
        }();
        ASSERT_EQ(lines.size(), 5u) << system;
        EXPECT_EQ(lines[0], L" ｼｽﾃﾑ情報");
        // The edition name varies between systems, so only the start is compared: rfind with
        // position 0 can match nowhere else.
        EXPECT_EQ(lines[1].rfind(L"   Microsoft Windows ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], versionLine);
        EXPECT_EQ(lines[3], L" ﾕｰｻﾞ情報");
        EXPECT_EQ(lines[4], std::wstring(L"   ") + user + L" (" + computer + L")");
        EXPECT_EQ(IsWindowVisible(frame.Window()) != FALSE, !fromTray) << "the main window stays as it was";
        SendMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
        // The second round looks for the same title, so the first box must be gone before it
        // starts.
        ASSERT_TRUE(quendra::test::WaitUntil([&] { return !IsWindow(about); }));
    }
}

TEST(MainFrame, HelpOpensTheStartFoldersHelpFileOrSaysItIsMissing) {
    RunningFrame frame;
    const std::wstring helpPath = frame.Record().StartFolder() + L"Quendra.chm";
    // F1 in a control of the dialog, as a user presses it.
    SendMessageW(frame.Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(frame.Window(), kEdit)), TRUE);
    quendra::test::PostKeyPress(frame.Window(), VK_F1);
    ASSERT_TRUE(quendra::test::WaitUntil([] { return !test::Seams().openedDocuments.empty(); }));
    EXPECT_EQ(test::Seams().openedDocuments[0], helpPath);

    // The tray item, with a system that cannot open it.
    test::Seams().documentOpens = false;
    PostMessageW(frame.Window(), WM_COMMAND, kTrayHelp, 0);
    HWND box = nullptr;
    ASSERT_TRUE(
        quendra::test::WaitUntil([&] { return (box = MessageBoxWith(L"ヘルプファイルがありません")) != nullptr; }));
    EXPECT_EQ(test::Seams().openedDocuments.size(), 2u);
    EXPECT_EQ(test::Seams().openedDocuments[1], helpPath);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(quendra::test::WaitUntil([&] { return !IsWindow(box); }));
}

TEST(MainFrame, DestroyRemovesTheIcon) {
    RunningFrame frame;
    HWND window = frame.Window();
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Without this check the last expectation would also pass if the icon had never been added.
    ASSERT_TRUE(frame.TrayIconPresent());
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(quendra::test::WaitUntil([&] { return frame.Ended(); }));
    EXPECT_FALSE(frame.TrayIconPresent());
}

}  // namespace quendra::app

// The main program's life cycle through the real Quendra.exe (and its test build QuendraProbe.exe,
// which records computer stops and help requests instead of making them), each in a start folder of
// its own: one instance, the start folder, the tray, closing, the About box, help, the countdown.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "main/frame/tray_icon.h"
#include "main/main_res.h"
#include "main/tests/main_harness.h"

namespace quendra::app::test {

namespace {

namespace support = quendra::test;
using namespace std::chrono_literals;

// The folder has to end with a separator, as the file name is simply appended. The tests call this
// before the program starts, so that it finds the values when it loads its settings.
void SetIni(const std::wstring& folder, const wchar_t* key, const std::wstring& value) {
    WritePrivateProfileStringW(L"SysEnviron", key, value.c_str(), (folder + L"Quendra.ini").c_str());
}

std::wstring IniValue(const std::wstring& folder, const wchar_t* key) {
    wchar_t value[512] = {};
    // The default "(none)" tells a key that was never written from one that was saved with an
    // empty value.
    GetPrivateProfileStringW(L"SysEnviron", key, L"(none)", value, 512, (folder + L"Quendra.ini").c_str());
    return value;
}

// A visible dialog of a process with the given title, or null.
HWND ProcessDialog(DWORD processId, const std::wstring& title) {
    struct Search {
        DWORD processId;
        const std::wstring* title;
        HWND found;
    } search{processId, &title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // Going on past windows that do not match lets the search cover all top-level windows;
            // the first one with the right process, visibility and title ends it. The process
            // check keeps equal titles of other programs out.
            if (process != s->processId || !IsWindowVisible(window) || support::WindowText(window) != *s->title)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

TEST(LifeCycle, SecondStartBringsTheFirstForwardAndEnds) {
    StartFolder start;
    MainProgram first(start);
    ASSERT_NE(first.Window(), nullptr);
    // Out of the tray, then out of a plain minimised state.
    for (const bool tray : {true, false}) {
        if (tray) {
            // The sent message returns once the dialog has handled it, so the wait that follows
            // only has to see the result.
            SendMessageW(first.Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(first.WaitHidden());
        } else {
            // ShowWindow sends no system command, so the frame's way into the tray is not taken
            // and the window stays minimised but not hidden.
            ShowWindow(first.Window(), SW_MINIMIZE);
            ASSERT_TRUE(IsIconic(first.Window()));
        }
        // The second start must end by itself with 0 while the first one keeps running.
        EXPECT_EQ(support::RunProgram(start / L"Quendra.exe", L"", start.Path(), 30000), 0u) << tray;
        EXPECT_TRUE(support::WaitUntil([&] { return IsWindowVisible(first.Window()) && !IsIconic(first.Window()); }))
            << tray;
        EXPECT_TRUE(first.Process().Running());
    }
}

TEST(LifeCycle, StartFolderIsTheCurrentDirectoryNotTheProgramsFolder) {
    StartFolder programs;
    // The help file is put beside the program on purpose, so that a lookup in the program's folder
    // would succeed and the expected message would not appear.
    CopyFileW((support::ProgramFolder() + L"Quendra.chm").c_str(), (programs / L"Quendra.chm").c_str(), FALSE);
    support::TempFolder current(L"作業 フォルダ");
    support::TempFolder destination(L"保存先");
    SetIni(current.Path(), L"SavFolder", destination.Path());

    support::ChildProcess process(programs / L"Quendra.exe", L"", current.Path());
    HWND window = support::FindProcessWindow(process.ProcessId());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(support::WindowText(GetDlgItem(window, IDC_DESTINATION)), destination.Path())
        << "the ini of the current folder";
    const std::wstring command = support::WindowText(GetDlgItem(window, IDC_COMMAND_LINE));
    // rfind with position 0 is a prefix test: the command has to begin with the quoted path in the
    // current folder, whatever arguments follow.
    EXPECT_EQ(command.rfind(L"\"" + current.Path() + L"QuendraRun.exe\" ", 0), 0u) << command;

    // The help file beside the program is not the one looked for.
    support::PostKeyPress(window, VK_F1);
    HWND box = nullptr;
    ASSERT_TRUE(
        support::WaitUntil([&] { return (box = ProcessDialog(process.ProcessId(), L"Quendra")) != nullptr; }));
    EXPECT_EQ(MainProgram::BoxText(box), L"ヘルプファイルがありません");
    MainProgram::Answer(box, IDOK);

    // The password goes over through a hand-over file in the current folder.
    const auto focus = [&](int id) {
        // WM_NEXTDLGCTL moves the focus the way the dialog itself does; TRUE says that the first
        // parameter is a window handle.
        SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, id)), TRUE);
    };
    SendMessageW(GetDlgItem(window, IDC_ENCRYPT), BM_CLICK, 0, 0);
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM}) {
        focus(id);
        SendMessageW(GetDlgItem(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"秘密pw"));
        // Moving on to the exit button makes the field lose the focus, as it would when a user
        // leaves it. After the second field the hand-over file is expected.
        focus(IDC_EXIT);
    }
    EXPECT_TRUE(support::WaitUntil([&] { return support::FileExists(current / L"Quendra.pwd"); }));
    EXPECT_FALSE(support::FileExists(programs / L"Quendra.pwd"));

    // Left through the exit button because that way saves; the ini checks below depend on it.
    SendMessageW(GetDlgItem(window, IDC_EXIT), BM_CLICK, 0, 0);
    EXPECT_EQ(process.Wait(30000), 0u);
    EXPECT_EQ(IniValue(current.Path(), L"SavFolder"), destination.Path());
    EXPECT_FALSE(support::FileExists(programs / L"Quendra.ini"));
}

TEST(LifeCycle, HelpAsksForTheStartFoldersHelpFile) {
    StartFolder start;
    UseProbe(start);
    CopyFileW((support::ProgramFolder() + L"Quendra.chm").c_str(), (start / L"Quendra.chm").c_str(), FALSE);
    const std::wstring log = start / L"probe.log";
    // Set before the program starts, since a child process receives its copy of the environment
    // when it is created.
    support::ScopedEnvironment probeLog(L"QUENDRA_PROBE_LOG", log);
    MainProgram program(start);
    ASSERT_NE(program.Window(), nullptr);
    program.Focus(IDC_SOURCE_PATH);
    support::PostKeyPress(program.Window(), VK_F1);
    // Waiting for the first line before the second request keeps the two apart: one line after F1,
    // two after the menu item.
    ASSERT_TRUE(support::WaitUntil([&] { return ProbeLines(log).size() == 1; }));
    // The tray menu's item, while the window is in the tray.
    SendMessageW(program.Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The command is posted straight to the dialog, as the menu would deliver it, so no menu has
    // to be opened.
    PostMessageW(program.Window(), WM_COMMAND, kTrayHelp, 0);
    ASSERT_TRUE(support::WaitUntil([&] { return ProbeLines(log).size() == 2; }));
    for (const std::wstring& line : ProbeLines(log)) EXPECT_EQ(line, L"open " + start.Path() + L"Quendra.chm");
    // That no box appears cannot be awaited, so the test gives it half a second and expects null.
    EXPECT_EQ(program.WaitMessageBox(500), nullptr) << "no message while the file is there";
}

TEST(LifeCycle, TrayAndBackByDoubleClickAndByTheMenu) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_NE(program.Window(), nullptr);
    for (const bool byMenu : {false, true}) {
        SendMessageW(program.Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // No wait is needed: the sent minimise command returns after the window has been hidden.
        EXPECT_FALSE(IsWindowVisible(program.Window()));
        if (byMenu) {
            PostMessageW(program.Window(), WM_COMMAND, kTrayShowMain, 0);
        } else {
            // Imitates the shell's message for the icon: its id in the first parameter, the mouse
            // event in the second, which is the one HandleMessage looks at.
            PostMessageW(program.Window(), kTrayCallbackMessage, kTrayIconId, WM_LBUTTONDBLCLK);
        }
        EXPECT_TRUE(program.WaitShown(20000)) << byMenu;
        EXPECT_FALSE(IsIconic(program.Window()));
    }
    // The tray's exit item ends the program.
    PostMessageW(program.Window(), WM_COMMAND, kTrayExit, 0);
    EXPECT_EQ(program.Process().Wait(30000), 0u);
    EXPECT_EQ(IniValue(start.Path(), L"ChkVfy"), L"1") << "saved on the way out";
}

TEST(LifeCycle, TitleBarCloseDoesNotSaveButExitDoes) {
    StartFolder start;
    {
        MainProgram program(start);
        ASSERT_NE(program.Window(), nullptr);
        program.Click(IDC_VERIFY);
        ASSERT_FALSE(program.Checked(IDC_VERIFY));
        // Enter and Escape leave the dialog alone.
        support::PostKeyPress(program.Window(), VK_RETURN);
        support::PostKeyPress(program.Window(), VK_ESCAPE);
        // Time for a wrong reaction to the two keys to end the process; without it the check could
        // pass too early.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(program.Process().Running());
        program.Close();
        EXPECT_EQ(program.Process().Wait(30000), 0u);
    }
    // The key is absent and not just unchanged: closing by the title bar wrote nothing, so the
    // next start shows the default again.
    EXPECT_EQ(IniValue(start.Path(), L"ChkVfy"), L"(none)");
    {
        MainProgram program(start);
        // The earlier process was waited for, so this start meets no running instance and gets a
        // window of its own.
        ASSERT_NE(program.Window(), nullptr);
        EXPECT_TRUE(program.Checked(IDC_VERIFY)) << "the change was not kept";
        program.Click(IDC_VERIFY);
        program.Click(IDC_EXIT);
        EXPECT_EQ(program.Process().Wait(30000), 0u);
    }
    EXPECT_EQ(IniValue(start.Path(), L"ChkVfy"), L"0");
    // A third start proves the round trip: the saved 0 is also read back as an unchecked box.
    MainProgram program(start);
    ASSERT_NE(program.Window(), nullptr);
    EXPECT_FALSE(program.Checked(IDC_VERIFY));
}

TEST(LifeCycle, AboutBoxFromTheSystemMenu) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_NE(program.Window(), nullptr);
    // Posted, because a sent command would return only after its handler, and the test still has
    // to find and answer the box.
    PostMessageW(program.Window(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = nullptr;
    ASSERT_TRUE(support::WaitUntil([&] {
        return (about = ProcessDialog(program.Process().ProcessId(), L"Quendraのバージョン情報")) != nullptr;
    }));
    EXPECT_EQ(support::WindowText(GetDlgItem(about, 1060)), L"Quendra Version 2.2.3.10");
    EXPECT_EQ(support::WindowText(GetDlgItem(about, 1061)), L"Copyright (C) 2026 Quendra Project");
    // Only the beginning is compared, as the edition, the version and the user differ from machine
    // to machine.
    EXPECT_EQ(support::WindowText(GetDlgItem(about, 1062)).rfind(L" ｼｽﾃﾑ情報\n   Microsoft Windows ", 0), 0u);
    MainProgram::Answer(about, IDOK);
}

// A split that succeeds with "自動終了" and an after-run action: the countdown with its message, then
// the recorded stop and the end; cancelled, the program stays with its window back.
TEST(LifeCycle, RunEndsWithTheCountdownAndTheStopOrIsCancelled) {
    struct Case {
        int action;
        const wchar_t* message;
        bool cancel;
    };
    // The four cases cover each action once. Three are cancelled, and the sleep case runs to its
    // end and shows the recorded stop.
    for (const Case c :
         {Case{1, L"コンピュータをシャットダウンします。", true}, Case{2, L"コンピュータをログオフします。", true},
          Case{4, L"コンピュータを休止状態にします。", true},
          Case{3, L"コンピュータをスリープ状態にします。", false}}) {
        StartFolder start;
        // Comes before the program starts, so that the stop in the last case is recorded and not
        // carried out.
        UseProbe(start);
        support::TempFolder source(L"元");
        support::TempFolder destination(L"先");
        support::WriteBytes(source / L"動画.bin", support::PatternBytes(100000));
        const std::wstring log = start / L"probe.log";
        support::ScopedEnvironment probeLog(L"QUENDRA_PROBE_LOG", log);
        SetIni(start.Path(), L"SrcFile", source / L"動画.bin");
        SetIni(start.Path(), L"SavFolder", destination.Path());
        SetIni(start.Path(), L"ChkDsp", L"0");
        // This and SctDwn are both needed for the countdown: without automatic closing the program
        // would go on, and with action 0 it would end at once.
        SetIni(start.Path(), L"ChkCls", L"1");
        SetIni(start.Path(), L"ClsTime", L"0");
        SetIni(start.Path(), L"SctDwn", std::to_wstring(c.action));
        MainProgram program(start);
        ASSERT_NE(program.Window(), nullptr);
        program.PressStart();
        HWND countdown = nullptr;
        // The countdown appears only after the split has ended with success, so this wait also
        // covers the run itself.
        ASSERT_TRUE(support::WaitUntil([&] {
            return (countdown = ProcessDialog(program.Process().ProcessId(), L"コンピュータ停止処理")) != nullptr;
        })) << c.action;
        // Smaller than the split size, the file is copied as it is.
        EXPECT_TRUE(support::FileExists(destination / L"動画.bin")) << "the split ran first";
        // The main window is out of sight during the countdown; the cancelled cases check further
        // down that it returns.
        EXPECT_FALSE(IsWindowVisible(program.Window()));
        EXPECT_TRUE(support::WaitUntil([&] { return support::WindowText(GetDlgItem(countdown, 9010)) == c.message; }))
            << c.action << ": " << support::WindowText(GetDlgItem(countdown, 9010));
        if (c.cancel) {
            SendMessageW(GetDlgItem(countdown, 9014), BM_CLICK, 0, 0);
            // The click was sent, so the window must already be gone when the call returns.
            EXPECT_FALSE(IsWindow(countdown));
            EXPECT_TRUE(program.WaitShown(20000));
            EXPECT_TRUE(program.Process().Running());
            // An empty log shows that the cancelled countdown made no stop request.
            EXPECT_TRUE(ProbeLines(log).empty());
        } else {
            // The limit leaves room for the whole countdown, eleven rounds of a second each,
            // before the program ends.
            EXPECT_EQ(program.Process().Wait(60000), 0u);
            // Comparing the whole log also proves that the stop was requested exactly once and
            // that nothing else was recorded.
            EXPECT_EQ(ProbeLines(log), std::vector<std::wstring>{L"stop " + std::to_wstring(c.action)});
        }
    }
}

}  // namespace quendra::app::test

// Watch mode through the real program (its test build) and QuendraRun.exe: entering and leaving, the
// job list read from the program's list view, its columns, and the move folder on another volume.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>

#include "main/launch/runner_command.h"
#include "main/watch/tests/watch_harness.h"
#include "shared/format.h"

namespace quendra::app::test {
namespace {

namespace support = quendra::test;
using support::PatternBytes;
using support::WriteBytes;

const std::wstring kWaiting = L"\u3000\u3000";

std::vector<std::wstring> Files(const std::vector<WatchRow>& rows) {
    std::vector<std::wstring> files;
    for (const WatchRow& row : rows) files.push_back(row.kind + L"|" + row.state + L"|" + row.file);
    return files;
}

bool HasRow(WatchRun& run, const std::wstring& kind, const std::wstring& state, const std::wstring& file) {
    for (const WatchRow& row : run.Rows())
        if (row.kind == kind && row.state == state && row.file == file) return true;
    return false;
}

// Entering watch mode: the existing files in order (sub-folders too, hidden ones not), the watch
// controls instead of the normal ones; later notices; leaving empties the list and brings the
// normal controls back.
TEST(WatchMode, EnterScanNoticesAndLeave) {
    WatchRun run;
    WriteBytes(run.watched / L"a.avi", PatternBytes(2000, 1));
    WriteBytes(run.watched / L"隠し.avi", PatternBytes(10, 2));
    SetFileAttributesW((run.watched / L"隠し.avi").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW((run.watched / L"下位").c_str(), nullptr);
    WriteBytes(run.watched / L"下位\\b.avi", PatternBytes(10, 3));
    MainProgram& program = run.Start();

    ASSERT_TRUE(run.WaitFor([&] { return program.Enabled(IDC_WATCH_START); }));
    EXPECT_EQ(Files(run.Rows()),
              (std::vector<std::wstring>{L"既存|" + kWaiting + L"|a.avi", L"既存|" + kWaiting + L"|b.avi"}));
    EXPECT_EQ(run.Rows().at(0).size, SizeText(2000));
    EXPECT_EQ(run.Rows().at(0).modified.size(), 19u);
    EXPECT_TRUE(program.Visible(IDC_JOB_LIST));
    EXPECT_FALSE(program.Visible(IDC_START_SPLIT));
    EXPECT_FALSE(program.Visible(IDC_SOURCE_PATH));
    EXPECT_TRUE(program.Visible(IDC_MESSAGE));
    EXPECT_EQ(program.Text(IDC_WATCH_MODE), L"通常モード(&N)");
    EXPECT_EQ(program.Text(IDC_WATCH_START), L"監視開始(&S)");
    EXPECT_EQ(program.Selected(IDC_MAX_RUN), 1);
    EXPECT_EQ(program.Selected(IDC_INTERVAL), 0);
    EXPECT_TRUE(program.Checked(IDC_ENDED_MOVE));
    EXPECT_EQ(program.Text(IDC_MOVE_PATH), run.moved.Path());
    EXPECT_EQ(program.Message(), L"準備ＯＫ");

    // A hidden file that arrives later is queued; a rename and a deletion show in the list.
    WriteBytes(run.watched / L"後から隠し.avi", PatternBytes(10, 4));
    SetFileAttributesW((run.watched / L"後から隠し.avi").c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(run.WaitFor([&] { return HasRow(run, L"追加", kWaiting, L"後から隠し.avi"); }));
    Sleep(1100);  // a rename in the same second as the job's last notice would be ignored
    ASSERT_TRUE(MoveFileW((run.watched / L"a.avi").c_str(), (run.watched / L"名前.avi").c_str()));
    EXPECT_TRUE(run.WaitFor([&] { return HasRow(run, L"名変", kWaiting, L"名前.avi"); }))
        << Narrow(Files(run.Rows()).at(0));
    ASSERT_TRUE(DeleteFileW((run.watched / L"名前.avi").c_str()));
    EXPECT_TRUE(run.WaitFor([&] { return run.Rows().size() == 2; }));
    EXPECT_FALSE(HasRow(run, L"名変", kWaiting, L"名前.avi"));

    run.ClickAndWait(IDC_WATCH_MODE);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"leave").empty(); }));
    EXPECT_TRUE(run.Rows().empty());
    EXPECT_FALSE(program.Visible(IDC_JOB_LIST));
    EXPECT_TRUE(program.Visible(IDC_START_SPLIT));
    EXPECT_TRUE(program.Visible(IDC_SOURCE_PATH));
    EXPECT_TRUE(program.Visible(IDC_MESSAGE));
    EXPECT_FALSE(program.Visible(IDC_WATCH_START));
    EXPECT_EQ(program.Text(IDC_WATCH_MODE), L"監視モード(&N)");
}

// The move folder unset or missing: the start of watching is refused with the message.
TEST(WatchMode, MoveFolderUnsetOrMissing) {
    WatchRun run;
    run.Set(L"NotifyEnviron", L"MovePath", L"");
    MainProgram& program = run.Start();
    EXPECT_TRUE(run.WaitFor([&] { return program.Message() == L"移動先フォルダが指定されていません"; }));
    EXPECT_EQ(program.MessageKind(), 2);
    EXPECT_FALSE(program.Enabled(IDC_WATCH_START));

    program.Enter(IDC_MOVE_PATH, run.moved / L"無い");
    EXPECT_TRUE(run.WaitFor([&] { return program.Message() == L"移動先フォルダが存在しません"; }));
    EXPECT_FALSE(program.Enabled(IDC_WATCH_START));

    program.Enter(IDC_MOVE_PATH, run.moved.Path());
    EXPECT_TRUE(run.WaitFor([&] { return program.Enabled(IDC_WATCH_START); }));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");
    // Delete needs no move folder.
    program.Enter(IDC_MOVE_PATH, L"");
    EXPECT_FALSE(program.Enabled(IDC_WATCH_START));
    program.Click(IDC_ENDED_DELETE);
    EXPECT_TRUE(run.WaitFor([&] { return program.Enabled(IDC_WATCH_START); }));
    EXPECT_FALSE(program.Enabled(IDC_MOVE_PATH));
}

// The list's columns take their widths from ListColumn.
TEST(WatchMode, ColumnWidthsFromTheSettings) {
    WatchRun run;
    run.Set(L"NotifyEnviron", L"ListColumn", L"50,61,202,83,104");
    MainProgram& program = run.Start();
    std::vector<int> widths;
    for (int column = 0; column < 5; ++column)
        widths.push_back(static_cast<int>(SendMessageW(program.Item(IDC_JOB_LIST), LVM_GETCOLUMNWIDTH, column, 0)));
    EXPECT_EQ(widths, (std::vector<int>{50, 61, 202, 83, 104}));

    // A divider dragged 30 pixels to the right: the new width is stored and saved on exit.
    HWND header = reinterpret_cast<HWND>(SendMessageW(program.Item(IDC_JOB_LIST), LVM_GETHEADER, 0, 0));
    const int divider = 50 - 1;  // the right edge of the first column
    const int y = 5;
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(divider, y));
    SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(divider + 15, y));
    SendMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(divider + 30, y));
    SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(divider + 30, y));
    EXPECT_TRUE(
        run.WaitFor([&] { return SendMessageW(program.Item(IDC_JOB_LIST), LVM_GETCOLUMNWIDTH, 0, 0) == 80; }, 5000));
    run.ClickAndWait(IDC_EXIT);
    ASSERT_EQ(program.Process().Wait(60000), 0u);
    wchar_t stored[64] = {};
    GetPrivateProfileStringW(L"NotifyEnviron", L"ListColumn", L"", stored, 64, (run.start / L"Quendra.ini").c_str());
    EXPECT_EQ(std::wstring(stored), L"80,61,202,83,104");
}

// The move folder on another volume (a second Wine drive): the source is copied across and removed.
TEST(WatchSecondDrive, MoveAcrossVolumes) {
    wchar_t drive[16] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_TEST_SECOND_DRIVE", drive, 16) == 0)
        GTEST_SKIP() << "no second drive (tests/with-second-drive links one)";
    const std::wstring moveFolder = std::wstring(drive) + L"\\移動" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(moveFolder.c_str(), nullptr));
    {
        WatchRun run;
        run.Set(L"NotifyEnviron", L"MovePath", moveFolder);
        const auto bytes = support::PatternBytes(2500000, 71);
        support::WriteBytes(run.watched / L"遠く.avi", bytes);
        run.Start();
        ASSERT_TRUE(run.WaitFor([&] { return run.Program().Enabled(IDC_WATCH_START); }));
        run.ClickAndWait(IDC_WATCH_START);
        ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after").empty(); }));
        EXPECT_EQ(run.JournalLines(L"after").at(0), L"after\t遠く.avi\tdone");
        EXPECT_EQ(support::ReadBytes(moveFolder + L"遠く.avi"), bytes);
        EXPECT_FALSE(support::FileExists(run.watched / L"遠く.avi"));
    }
    support::RemoveTree(moveFolder.substr(0, moveFolder.size() - 1));
}

}  // namespace
}  // namespace quendra::app::test

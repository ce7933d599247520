// What watch mode does with a source after its split, through the real program and QuendraRun.exe:
// the recycle bin or the move folder, and only when the set on disk is whole and of the file as it is.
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

// "削除": the source goes to the recycle bin, here a trash of the test's own (XDG_DATA_HOME of the
// program), not deleted outright.
TEST(WatchAfterProcessing, DeleteSendsTheSourceToTheRecycleBin) {
    const std::wstring unixTrash = L"/tmp/quendra-trash-" + std::to_wstring(GetCurrentProcessId());
    std::wstring trash = L"Z:" + unixTrash + L"\\";
    std::replace(trash.begin(), trash.end(), L'/', L'\\');
    CreateDirectoryW(trash.c_str(), nullptr);
    SetEnvironmentVariableW(L"XDG_DATA_HOME", unixTrash.c_str());
    {
        WatchRun run;
        run.Set(L"NotifyEnviron", L"Ended", L"0");
        support::WriteBytes(run.watched / L"捨てる.avi", support::PatternBytes(300, 61));
        run.Start();
        SetEnvironmentVariableW(L"XDG_DATA_HOME", nullptr);
        ASSERT_TRUE(run.WaitFor([&] { return run.Program().Enabled(IDC_WATCH_START); }));
        run.ClickAndWait(IDC_WATCH_START);
        ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after").empty(); }));
        EXPECT_EQ(run.JournalLines(L"after").at(0), L"after\t捨てる.avi\tdone");
        EXPECT_FALSE(support::FileExists(run.watched / L"捨てる.avi"));
        EXPECT_EQ(support::ReadBytes(run.out / L"捨てる.avi.001"), support::PatternBytes(300, 61));
        EXPECT_EQ(support::ReadBytes(trash + L"Trash\\files\\捨てる.avi"), support::PatternBytes(300, 61));
        EXPECT_TRUE(run.WaitFor([&] { return run.Rows().empty(); }));
    }
    support::RemoveTree(trash.substr(0, trash.size() - 1));
}

// A runner ended from outside reports whatever code its killer gave, here 0: its set has one piece of
// three, so the job is 異常, the source stays and watching stops.
TEST(WatchAfterProcessing, AKilledRunnerLeavesTheSourceInPlace) {
    WatchRun run;
    support::WriteBytes(run.watched / L"k.avi", support::PatternBytes(2500000, 91));
    HoldAtQuestion(run, L"k.avi");
    support::WriteBytes(run.out / L"k.avi.002", {2});
    run.Set(L"SysEnviron", L"ChkLog", L"1");
    MainProgram& program = run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"k.avi") != 0; }));
    // The first piece written; killed at the question of the second.
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"k.avi"), IDYES));
    ASSERT_NE(run.RunnerQuestion(run.RunnerOf(L"k.avi")), nullptr);
    HANDLE runner = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.RunnerOf(L"k.avi"));
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(TerminateProcess(runner, 0));
    WaitForSingleObject(runner, 30000);
    CloseHandle(runner);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after\tk.avi").empty(); }));
    EXPECT_EQ(run.JournalLines(L"end\tk.avi").at(0).substr(0, 12), L"end\tk.avi\t0\t");
    EXPECT_EQ(run.JournalLines(L"after\tk.avi").at(0), L"after\tk.avi\tfailed");
    EXPECT_EQ(support::ReadBytes(run.watched / L"k.avi"), support::PatternBytes(2500000, 91));
    EXPECT_FALSE(support::FileExists(run.moved / L"k.avi"));
    EXPECT_TRUE(run.WaitFor([&] { return !run.Rows().empty() && run.Rows()[0].state == L"異常"; }));
    EXPECT_TRUE(run.WaitFor([&] { return program.Text(IDC_WATCH_START) == L"監視開始(&S)"; }));
}

// An export replaces the file while its predecessor is being split (from outside Windows, past the
// runner's open handle): the split set is the old file's, so the new file is a job again and is split
// before it is moved.
TEST(WatchAfterProcessing, AFileReplacedDuringItsSplitIsSplitAgain) {
    WatchRun run;
    support::TempFolder beside;
    const auto old = support::PatternBytes(1500000, 92);
    const auto fresh = support::PatternBytes(1700000, 93);
    support::WriteBytes(run.watched / L"r.avi", old);
    HoldAtQuestion(run, L"r.avi");
    run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"r.avi") != 0; }));
    support::WriteBytes(beside / L"r.avi", fresh);
    ASSERT_EQ(support::RunProgram(
                  L"C:\\windows\\system32\\start.exe",
                  L"/wait /unix /bin/mv -f " + UnixPath(beside / L"r.avi") + L" " + UnixPath(run.watched / L"r.avi")),
              0u);
    // start /wait does not wait for a program of the Linux side.
    ASSERT_TRUE(support::WaitUntil([&] { return support::ReadBytes(run.watched / L"r.avi") == fresh; }));
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"r.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"r.avi", 1) != 0; }));
    EXPECT_EQ(run.JournalLines(L"end\tr.avi").at(0), L"end\tr.avi\t0\treplaced");
    EXPECT_TRUE(support::FileExists(run.watched / L"r.avi"));
    // The first run's two pieces are there now: both are replaced.
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"r.avi", 1), IDYES));
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"r.avi", 1), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after\tr.avi").empty(); }));
    EXPECT_EQ(run.JournalLines(L"after\tr.avi").at(0), L"after\tr.avi\tdone");
    EXPECT_EQ(Joined(run.out / L"r.avi", 2), fresh);
    EXPECT_EQ(support::ReadBytes(run.moved / L"r.avi"), fresh);
}

// Ended=2 in the file: shown, checked and done as the move (the default), not shown as 削除 and moved
// into the watched folder's QuendraEnd.
TEST(WatchAfterProcessing, AnEndedValueOutOfRangeIsTheMoveThroughout) {
    WatchRun run;
    run.Set(L"NotifyEnviron", L"Ended", L"2");
    run.Set(L"NotifyEnviron", L"MovePath", L"");
    MainProgram& program = run.Start();
    EXPECT_TRUE(run.WaitFor([&] { return program.Message() == L"移動先フォルダが指定されていません"; }));
    EXPECT_TRUE(program.Checked(IDC_ENDED_MOVE));
    EXPECT_FALSE(program.Checked(IDC_ENDED_DELETE));
    EXPECT_FALSE(program.Enabled(IDC_WATCH_START));
    program.Enter(IDC_MOVE_PATH, run.moved.Path());
    support::WriteBytes(run.watched / L"m.avi", support::PatternBytes(1000, 94));
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after\tm.avi").empty(); }));
    EXPECT_EQ(support::ReadBytes(run.moved / L"m.avi"), support::PatternBytes(1000, 94));
    EXPECT_FALSE(support::FileExists(run.watched / L"QuendraEnd"));
}

}  // namespace
}  // namespace quendra::app::test

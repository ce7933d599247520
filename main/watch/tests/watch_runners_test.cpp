// Watch mode's runners through the real program (its test build, whose journal tells the command
// lines and process ids) and QuendraRun.exe: how many run at once, what a failure, a cancel or a stop
// does, files still being written, and outputs that must never become jobs.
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

size_t IndexOf(const std::vector<std::wstring>& lines, const std::wstring& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return lines.size();
}

constexpr int kRunnerPauseButton = 1226;

// The runner's progress dialog (the window with its pause button).
HWND RunnerProgressDialog(DWORD processId) {
    return WaitForWindowOf(processId, [](HWND window) { return GetDlgItem(window, kRunnerPauseButton) != nullptr; });
}

// A link made on the Linux side (Wine follows it like a folder of its own).
void LinkFolder(const std::wstring& target, const std::wstring& link) {
    ASSERT_EQ(support::RunProgram(L"C:\\windows\\system32\\start.exe",
                                  L"/wait /unix /bin/ln -s " + UnixPath(target) + L" " + UnixPath(link)),
              0u);
    ASSERT_TRUE(support::WaitUntil([&] { return IsFolder(link); }));
}

// What the rows and the folder do not share, but for renames the monitor did not apply: a rename in
// the same second as the job's last applied notice keeps the old name, and a busy monitor applies
// notices late.
std::wstring Difference(const std::vector<std::wstring>& rows, const std::vector<std::wstring>& files) {
    std::wstring text;
    if (rows.size() != files.size())
        text += L" " + std::to_wstring(rows.size()) + L" rows for " + std::to_wstring(files.size()) + L" files";
    for (const auto& row : rows) {
        if (std::count(rows.begin(), rows.end(), row) != 1) text += L" twice:" + row;
        if (std::count(files.begin(), files.end(), row) == 0 &&
            std::count(files.begin(), files.end(), L"改名" + row) == 0)
            text += L" row:" + row;
    }
    for (const auto& file : files) {
        const std::wstring old = file.rfind(L"改名", 0) == 0 ? file.substr(2) : file;
        if (std::count(rows.begin(), rows.end(), file) == 0 && std::count(rows.begin(), rows.end(), old) == 0)
            text += L" file:" + file;
    }
    return text;
}

// The files of the rows, but for jobs whose file was deleted while their runner ran (they stay).
std::vector<std::wstring> SortedRowFiles(WatchRun& run) {
    std::vector<std::wstring> files;
    for (const WatchRow& row : run.Rows())
        if (row.kind != L"削除") files.push_back(row.file);
    std::sort(files.begin(), files.end());
    return files;
}

// Three files, at most two runners, one start a second: the third waits for a free runner; the split
// sets land below the destination's sub-folder, the sources below the move folder's, and an older
// file of the same name there is renamed out of the way.
TEST(WatchDispatch, TwoRunnersAtOnceThenMoves) {
    WatchRun run;
    const auto a = support::PatternBytes(1500000, 11);
    support::WriteBytes(run.watched / L"a.avi", a);
    support::WriteBytes(run.watched / L"b.avi", support::PatternBytes(1000, 12));
    CreateDirectoryW((run.watched / L"下位").c_str(), nullptr);
    support::WriteBytes(run.watched / L"下位\\c.avi", support::PatternBytes(2000, 13));
    support::WriteBytes(run.moved / L"a.avi", support::PatternBytes(10, 14));  // the older one
    for (const wchar_t* name : {L"a.avi", L"b.avi", L"下位\\c.avi"}) HoldAtQuestion(run, name);
    run.Start();
    StartWatching(run);

    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"a.avi") && run.RunnerOf(L"b.avi"); }));
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"tick").size() >= 4; }));
    const auto ticks = run.JournalLines(L"tick");
    EXPECT_EQ(ticks[0], L"tick\t1\t3");
    EXPECT_EQ(ticks[1], L"tick\t2\t2");
    EXPECT_EQ(ticks[2], L"tick\t2\t2");  // the limit is reached: the figures stay
    EXPECT_EQ(run.JournalLines(L"start").size(), 2u);
    EXPECT_EQ(run.Program().Message(), L"監視中！！ 処理中：2 残り：2");
    const auto lines = run.JournalLines(L"line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(L" -e "), std::wstring::npos);
    EXPECT_NE(lines[0].find(L"-m -a -n \"" + run.out.Path() + L"\" \"" + run.watched / L"a.avi" + L"\" "),
              std::wstring::npos)
        << Narrow(lines[0]);
    EXPECT_EQ(lines[0].find(L" -u "), std::wstring::npos);

    // The first runner ends: the third file gets its place.
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"a.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"下位\\c.avi") != 0; }));
    const auto journal = run.Journal();
    EXPECT_LT(IndexOf(journal, L"end\ta.avi\t0"), IndexOf(journal, L"start\t下位\\c.avi"));
    const auto third = run.JournalLines(L"line").at(2);
    EXPECT_NE(third.find(L"\"" + run.out / L"下位\\" + L"\" \"" + run.watched / L"下位\\c.avi" + L"\" "),
              std::wstring::npos)
        << Narrow(third);
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"b.avi"), IDYES));
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"下位\\c.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"after").size() == 3; }));
    EXPECT_EQ(run.JournalLines(L"after\ta.avi").at(0), L"after\ta.avi\tdone");

    std::vector<std::uint8_t> joined = support::ReadBytes(run.out / L"a.avi.001");
    const auto second = support::ReadBytes(run.out / L"a.avi.002");
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, a);
    EXPECT_EQ(support::ReadBytes(run.out / L"下位\\c.avi.001"), support::PatternBytes(2000, 13));
    EXPECT_EQ(support::ReadBytes(run.moved / L"a.avi"), a);
    EXPECT_EQ(support::ReadBytes(run.moved / L"001 a.avi"), support::PatternBytes(10, 14));
    EXPECT_EQ(support::ReadBytes(run.moved / L"下位\\c.avi"), support::PatternBytes(2000, 13));
    EXPECT_FALSE(support::FileExists(run.watched / L"a.avi"));
    EXPECT_FALSE(support::FileExists(run.watched / L"下位\\c.avi"));
    // The moved sources leave the list through their removal notices.
    EXPECT_TRUE(run.WaitFor([&] {
        for (const WatchRow& row : run.Rows())
            if (row.file == L"a.avi" || row.file == L"b.avi") return false;
        return true;
    }));
}

// A failing runner with "エラーをスキップ" off: the job shows 異常 and watching stops.
TEST(WatchDispatch, FailureStopsWatching) {
    WatchRun run;
    CreateDirectoryW((run.watched / L"下位").c_str(), nullptr);
    support::WriteBytes(run.watched / L"下位\\d.avi", support::PatternBytes(100, 21));
    support::WriteBytes(run.out / L"下位", {1});  // a file where the runner needs its folder
    MainProgram& program = run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"end").empty(); }));
    EXPECT_EQ(run.JournalLines(L"end").at(0), L"end\t下位\\d.avi\t99");
    EXPECT_TRUE(run.WaitFor([&] { return program.Text(IDC_WATCH_START) == L"監視開始(&S)"; }));
    EXPECT_TRUE(run.WaitFor([&] { return !run.Rows().empty() && run.Rows()[0].state == L"異常"; }));
    EXPECT_TRUE(program.Enabled(IDC_MAX_RUN));
    EXPECT_TRUE(support::FileExists(run.watched / L"下位\\d.avi"));
}

// A cancelled runner with "エラーをスキップ" on: 中止, started again by a later tick, then finished.
TEST(WatchDispatch, CancelledJobStartsAgainWithSkipError) {
    WatchRun run;
    support::WriteBytes(run.watched / L"e.avi", support::PatternBytes(100, 31));
    HoldAtQuestion(run, L"e.avi");
    run.Set(L"NotifyEnviron", L"SkipError", L"1");
    MainProgram& program = run.Start();
    EXPECT_TRUE(program.Checked(IDC_SKIP_ERROR));
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"e.avi") != 0; }));
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"e.avi"), IDCANCEL));
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"e.avi", 1) != 0; }));
    EXPECT_EQ(run.JournalLines(L"end").at(0), L"end\te.avi\t1");
    EXPECT_EQ(program.Text(IDC_WATCH_START), L"監視停止(&S)");
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"e.avi", 1), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after").empty(); }));
    EXPECT_EQ(support::ReadBytes(run.moved / L"e.avi"), support::PatternBytes(100, 31));
}

// Leaving watch mode while two runners run: the dialog waits for both (they are told that watching has
// stopped, which cancels them), then the list is empty.
TEST(WatchDispatch, LeavingWaitsForRunningRunners) {
    WatchRun run;
    for (const wchar_t* name : {L"f.avi", L"g.avi"}) {
        support::WriteBytes(run.watched / name, support::PatternBytes(100, 41));
        HoldAtQuestion(run, name);
    }
    MainProgram& program = run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"f.avi") && run.RunnerOf(L"g.avi"); }));
    run.ClickAndWait(IDC_WATCH_MODE);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"watching\t0").empty(); }));
    // The runners hear that watching has stopped (their cancel request); a question still shown is
    // answered. The dialog leaves only after both have ended.
    for (const wchar_t* name : {L"f.avi", L"g.avi"}) {
        run.AnswerRunner(run.RunnerOf(name), IDYES, 2000);
        ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"end\t" + std::wstring(name)).empty(); }));
    }
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"leave").empty(); }));
    const auto journal = run.Journal();
    EXPECT_GT(IndexOf(journal, L"leave"), IndexOf(journal, run.JournalLines(L"end\tf.avi").at(0)));
    EXPECT_GT(IndexOf(journal, L"leave"), IndexOf(journal, run.JournalLines(L"end\tg.avi").at(0)));
    EXPECT_TRUE(run.Rows().empty());
    EXPECT_TRUE(program.Visible(IDC_START_SPLIT));
    EXPECT_TRUE(program.Enabled(IDC_EXIT));
}

// A file still being written is listed at once but split only after its writer has closed it, whole.
TEST(WatchDispatch, FileBeingWrittenWaitsForItsWriter) {
    WatchRun run;
    run.Start();
    StartWatching(run);
    const auto bytes = support::PatternBytes(1500000, 51);
    HANDLE writer = CreateFileW((run.watched / L"書き込み中.avi").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(writer, bytes.data(), 700000, &written, nullptr);
    // A new row is added empty and filled in a second step: wait for its texts.
    ASSERT_TRUE(run.WaitFor([&] {
        const auto rows = run.Rows();
        return !rows.empty() && !rows[0].file.empty();
    }));
    EXPECT_EQ(run.Rows()[0].file, L"書き込み中.avi");
    const size_t ticks = run.JournalLines(L"tick").size();
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"tick").size() >= ticks + 3; }));
    EXPECT_TRUE(run.JournalLines(L"start").empty());  // passed over while its writer holds it
    EXPECT_EQ(run.JournalLines(L"tick").back(), L"tick\t0\t0");
    WriteFile(writer, bytes.data() + 700000, static_cast<DWORD>(bytes.size() - 700000), &written, nullptr);
    CloseHandle(writer);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after").empty(); }));
    EXPECT_EQ(run.JournalLines(L"start").size(), 1u);
    std::vector<std::uint8_t> joined = support::ReadBytes(run.out / L"書き込み中.avi.001");
    const auto second = support::ReadBytes(run.out / L"書き込み中.avi.002");
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(support::ReadBytes(run.moved / L"書き込み中.avi"), bytes);
}

// With "経過画面表示" the runners get -dp with the position the last runner reported to its 32965.
TEST(WatchDispatch, RunnerWindowPositionGoesToTheNextRun) {
    WatchRun run;
    run.Set(L"SysEnviron", L"ChkDsp", L"1");
    run.Set(L"NotifyEnviron", L"MaxRun", L"1");
    support::WriteBytes(run.watched / L"h.avi", support::PatternBytes(100, 81));
    support::WriteBytes(run.watched / L"i.avi", support::PatternBytes(100, 82));
    for (const wchar_t* name : {L"h.avi", L"i.avi"}) {
        const std::wstring output = run.out / name + L".001";
        support::WriteBytes(output, {1});
    }
    run.Set(L"SysEnviron", L"ChkEst", L"1");
    run.Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.Program().Enabled(IDC_WATCH_START); }));
    run.ClickAndWait(IDC_WATCH_START);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"h.avi") != 0; }));
    EXPECT_NE(run.JournalLines(L"line").at(0).find(L" -dp -999,-999 "), std::wstring::npos);
    // Paused before its first piece (the pause pressed while it asks its question), the runner answers
    // the position requests.
    const HWND progress = RunnerProgressDialog(run.RunnerOf(L"h.avi"));
    ASSERT_NE(progress, nullptr);
    PostMessageW(GetDlgItem(progress, kRunnerPauseButton), BM_CLICK, 0, 0);
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"h.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"position").empty(); }));
    const std::wstring position = run.JournalLines(L"position").back().substr(9);
    PostMessageW(GetDlgItem(progress, kRunnerPauseButton), BM_CLICK, 0, 0);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"i.avi") != 0; }));
    const std::wstring second = run.JournalLines(L"line").at(1);
    EXPECT_NE(second.find(L" -dp " + position + L" "), std::wstring::npos) << Narrow(second);
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"i.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"after").size() == 2; }));
}

// Watching stopped while a runner splits: the runner is not cancelled; it finishes and its source is
// moved. Then 1049 starts watching again.
TEST(WatchDispatch, StoppingWatchingLetsRunningSplitsFinish) {
    WatchRun run;
    support::WriteBytes(run.watched / L"s.avi", support::PatternBytes(1500000, 95));
    HoldAtQuestion(run, L"s.avi");
    MainProgram& program = run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return run.RunnerOf(L"s.avi") != 0; }));
    run.ClickAndWait(IDC_WATCH_START);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"watching\t0").empty(); }));
    Sleep(1000);  // four rounds of the runner thread: none of them may cancel the split
    ASSERT_TRUE(run.AnswerRunner(run.RunnerOf(L"s.avi"), IDYES));
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after\ts.avi").empty(); }));
    EXPECT_EQ(run.JournalLines(L"end\ts.avi").at(0), L"end\ts.avi\t0");
    EXPECT_EQ(Joined(run.out / L"s.avi", 2), support::PatternBytes(1500000, 95));
    EXPECT_EQ(support::ReadBytes(run.moved / L"s.avi"), support::PatternBytes(1500000, 95));
    EXPECT_EQ(program.Text(IDC_WATCH_START), L"監視開始(&S)");
}

// With encryption on and no hand-over file to be had, nothing is split: the job is 異常 with the
// message, watching stops, and the source stays.
TEST(WatchDispatch, NoHandOverNoSplit) {
    WatchRun run;
    run.Set(L"SysEnviron", L"ChkPwd", L"1");
    run.Set(L"SysEnviron", L"StrPwd", L"himitsu");
    ASSERT_TRUE(CreateDirectoryW((run.start / L"Quendra.pwd").c_str(), nullptr));  // cannot be written
    support::WriteBytes(run.watched / L"p.avi", support::PatternBytes(1000, 96));
    MainProgram& program = run.Start(false);
    program.Type(IDC_PASSWORD_CONFIRM, L"himitsu");
    ASSERT_TRUE(run.WaitFor([&] { return program.Enabled(IDC_WATCH_MODE); })) << Narrow(program.Message());
    run.ClickAndWait(IDC_WATCH_MODE);
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"refused\tp.avi").empty(); }));
    EXPECT_TRUE(run.WaitFor([&] { return program.Text(IDC_WATCH_START) == L"監視開始(&S)"; }));
    EXPECT_TRUE(run.WaitFor([&] { return program.Message() == kHandOverFailed; })) << Narrow(program.Message());
    EXPECT_EQ(program.MessageKind(), 2);
    EXPECT_TRUE(run.JournalLines(L"run").empty());
    EXPECT_FALSE(support::FileExists(run.out / L"p.avi.001"));
    EXPECT_TRUE(support::FileExists(run.watched / L"p.avi"));
    EXPECT_TRUE(run.WaitFor([&] { return !run.Rows().empty() && run.Rows()[0].state == L"異常"; }));
}

// The destination reached through a link into the watched tree: the runner's outputs below it never
// become jobs, so the file is split once. A link to the watched folder itself is refused.
TEST(WatchDispatch, OutputsReachedThroughALinkAreNoJobs) {
    WatchRun run;
    support::TempFolder links{L"リンク"};
    const std::wstring inside = run.watched / L"出力";
    ASSERT_TRUE(CreateDirectoryW(inside.c_str(), nullptr));
    LinkFolder(inside, links / L"宛先");
    run.Set(L"SysEnviron", L"SavFolder", links / L"宛先\\");
    run.Set(L"SysEnviron", L"ChkBat", L"1");
    run.Set(L"SysEnviron", L"ChkLog", L"1");
    support::WriteBytes(run.watched / L"a.avi", support::PatternBytes(1500000, 97));
    run.Start();
    StartWatching(run);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"after\ta.avi").empty(); }));
    EXPECT_EQ(run.JournalLines(L"after\ta.avi").at(0), L"after\ta.avi\tdone");
    EXPECT_EQ(Joined(inside + L"\\a.avi", 2), support::PatternBytes(1500000, 97));
    const size_t ticks = run.JournalLines(L"tick").size();
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"tick").size() >= ticks + 3; }));
    EXPECT_EQ(run.JournalLines(L"start").size(), 1u);
    for (const WatchRow& row : run.Rows()) ADD_FAILURE() << "a row for " << Narrow(row.file);

    WatchRun itself;
    LinkFolder(itself.watched.Path(), links / L"見張り自身");
    itself.Set(L"SysEnviron", L"SavFolder", links / L"見張り自身\\");
    MainProgram& program = itself.Start(false);
    EXPECT_FALSE(program.Enabled(IDC_WATCH_MODE));
}

// Many files arrive at once while runners start and end, and many are renamed and deleted meanwhile:
// the program stays up, and once things settle every row stands for a file still in the folder,
// once each.
TEST(WatchDispatch, ManyFilesArrivingRenamedAndDeletedWhileJobsRun) {
    WatchRun run;
    run.Set(L"SysEnviron", L"FlgUnder", L"0");
    run.Set(L"NotifyEnviron", L"MaxRun", L"10");
    run.Set(L"NotifyEnviron", L"SkipError", L"1");  // a file deleted before its runner reads it fails
    MainProgram& program = run.Start();
    StartWatching(run);
    constexpr int kFiles = 200;
    auto name = [](int i) { return L"多数" + std::to_wstring(i) + L".bin"; };
    for (int i = 0; i < kFiles; ++i)
        support::WriteBytes(run.watched / name(i), support::PatternBytes(64 + i, 100 + i));
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"start").size() >= 2; }));
    Sleep(1100);  // a rename in the same second as a job's added notice is not applied
    // Renames and deletions while runners run; a file a runner holds refuses them, and that is fine.
    for (int i = kFiles - 1; i >= 0; i -= 2) {
        if (i % 4 == 1) {
            MoveFileW((run.watched / name(i)).c_str(), (run.watched / (L"改名" + name(i))).c_str());
        } else {
            DeleteFileW((run.watched / name(i)).c_str());
        }
    }
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"start").size() >= 3; }));
    ASSERT_TRUE(program.Process().Running());
    run.ClickAndWait(IDC_WATCH_START);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"watching\t0").empty(); }));
    ASSERT_TRUE(run.WaitFor([&] { return run.JournalLines(L"end").size() == run.JournalLines(L"start").size(); }));
    EXPECT_TRUE(run.WaitFor(
        [&] { return Difference(SortedRowFiles(run), support::ListFolder(run.watched.Path())).empty(); }, 30000))
        << Narrow(Difference(SortedRowFiles(run), support::ListFolder(run.watched.Path())));
    for (const auto& line : run.JournalLines(L"after")) EXPECT_EQ(line.substr(line.rfind(L'\t')), L"\tdone");

    run.ClickAndWait(IDC_WATCH_MODE);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"leave").empty(); }));
    EXPECT_TRUE(run.Rows().empty());
    run.ClickAndWait(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(60000), 0u);
}

}  // namespace
}  // namespace quendra::app::test

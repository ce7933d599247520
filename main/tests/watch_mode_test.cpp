#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "main/tests/watch_harness.h"
#include "shared/format.h"

namespace quendra::app::test {
namespace {

namespace support = quendra::test;
using support::FileExists;
using support::PatternBytes;
using support::ReadBytes;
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

}  // namespace
}  // namespace quendra::app::test

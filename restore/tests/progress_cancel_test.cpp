// The progress window of a command-line run (-d), driven from the test: pause, then cancel.
#include <gtest/gtest.h>

#include "restore/restore_res.h"
#include "restore/tests/set_maker.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST(RestoreProgress, CancelDuringTheJoinLeavesNoRestoreFile) {
    TempFolder folder(L"中止");
    SetSpec spec;
    spec.name = L"大きい.bin";
    spec.data = PatternBytes(160u << 20, 11);
    spec.pieceSize = 16 << 20;
    spec.infoFile = false;
    MakeSplitSet(folder.Path(), spec);

    ChildProcess tool(folder / (spec.name + L".exe"), L"-d -l", folder.Path());
    ASSERT_TRUE(tool.Started());
    HWND window = FindProcessWindow(tool.ProcessId(), L"#32770");
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 500 && !IsWindowVisible(window); ++i) Sleep(10);
    Press(window, IDC_PROGRESS_PAUSE);
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_PROGRESS_PAUSE)), L"復元再開(&S)");

    // Paused: the restore file stops growing while the window stays.
    Sleep(600);
    const int64_t paused = SizeOfFile(folder / spec.name);
    Sleep(600);
    EXPECT_EQ(SizeOfFile(folder / spec.name), paused);
    EXPECT_LT(paused, static_cast<int64_t>(spec.data.size()));
    EXPECT_NE(WindowText(window).find(L" 復元中 - Version "), std::wstring::npos) << WindowText(window).size();

    Press(window, IDC_PROGRESS_CANCEL);
    EXPECT_EQ(tool.Wait(), 0u);
    const auto log = LogLines(folder / (spec.name + L".log"));
    EXPECT_TRUE(HasLine(log, L"\"終了\",\"中止 "));
    EXPECT_FALSE(HasLine(log, L"\"終了\",\"正常 "));
    EXPECT_FALSE(FileExists(folder / spec.name));
    EXPECT_TRUE(FileExists(PieceFileName(folder.Path(), spec.name, 10)));
}

TEST(RestoreProgress, ShownRunSucceeds) {
    TempFolder folder;
    SetSpec spec;
    spec.name = L"表示.bin";
    spec.data = PatternBytes(5u << 20, 12);
    spec.cipher = CipherKind::Auto;
    MakeSplitSet(folder.Path(), spec);
    EXPECT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-d -s -v -p " + EncodedPassword(spec)), 1u);
    EXPECT_EQ(ReadBytes(folder / spec.name), spec.data);
}

}  // namespace
}  // namespace quendra::restore::test

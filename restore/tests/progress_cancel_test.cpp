// The progress window of a command-line run (-d), driven from the test: pause, then cancel.
#include <gtest/gtest.h>

#include <memory>

#include "restore/restore_res.h"
#include "restore/tests/set_maker.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The run is held before its first block: the window opens paused (the test hook), so the cancel
// arrives at a fixed point however fast the machine is.
TEST(RestoreProgress, CancelDuringTheJoinLeavesNoRestoreFile) {
    TempFolder folder(L"中止");
    SetSpec spec;
    spec.name = L"大きい.bin";
    spec.data = PatternBytes(6u << 20, 11);
    spec.pieceSize = 1 << 20;
    spec.infoFile = false;
    spec.testBuild = true;
    MakeSplitSet(folder.Path(), spec);

    std::unique_ptr<ChildProcess> tool;
    {
        const ScopedEnvironment startPaused(L"QUENDRA_TEST_PROGRESS_PAUSED", L"1");
        tool = std::make_unique<ChildProcess>(folder / (spec.name + L".exe"), L"-d -l", folder.Path());
    }
    ASSERT_TRUE(tool->Started());
    HWND window = FindProcessWindow(tool->ProcessId(), L"#32770");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(window, IDC_PROGRESS_PAUSE)), L"復元再開(&S)");
    EXPECT_NE(WindowText(window).find(L" 復元中 - Version "), std::wstring::npos) << WindowText(window).size();

    // Paused: the restore is written under its temporary name, which stays empty while the window stays.
    const std::wstring partial = PartialRestorePath(folder / spec.name);
    for (int i = 0; i < 2000 && !FileExists(partial); ++i) Sleep(10);
    EXPECT_EQ(SizeOfFile(partial), 0);
    Sleep(600);
    EXPECT_EQ(SizeOfFile(partial), 0);
    EXPECT_TRUE(tool->Running());

    Press(window, IDC_PROGRESS_CANCEL);
    EXPECT_EQ(tool->Wait(), 0u);
    const auto log = LogLines(folder / (spec.name + L".log"));
    EXPECT_TRUE(HasLine(log, L"\"終了\",\"中止 "));
    EXPECT_FALSE(HasLine(log, L"\"終了\",\"正常 "));
    EXPECT_FALSE(FileExists(folder / spec.name));
    EXPECT_FALSE(FileExists(partial));
    EXPECT_TRUE(FileExists(PieceFileName(folder.Path(), spec.name, 6)));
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

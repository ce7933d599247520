// What a command-line run leaves behind: -r after success, and the existing-file question.
#include <gtest/gtest.h>

#include "restore/tests/set_maker.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

TEST(RestoreCleanup, DeletesTheSetButNotTheToolAfterSuccess) {
    TempFolder folder(L"削除");
    SetSpec spec;
    spec.name = L"消す.txt";
    spec.data = PatternBytes(250000, 4);
    spec.pieceSize = 100000;
    spec.cipher = CipherKind::Blowfish;
    MakeSplitSet(folder.Path(), spec);
    // 250000 bytes at 100000 a piece make three pieces, the last one short. A run from the command
    // line ends with 1 on success, and the exact listing below shows that every piece has gone.
    ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-r -s -v -l -p " + EncodedPassword(spec)), 1u);
    EXPECT_EQ(ListFolder(folder.Path()), (std::vector<std::wstring>{L"消す.txt", L"消す.txt.exe", L"消す.txt.log"}));
    EXPECT_EQ(ReadBytes(folder / spec.name), spec.data);
}

// The question is asked in every mode; the test answers it from outside.
TEST(RestoreCleanup, ExistingRestoreFileIsReplacedOnlyOnOk) {
    // Each answer gets its own folder, so the second round does not meet the file the first one
    // left.
    for (const int answer : {IDCANCEL, IDOK}) {
        TempFolder folder;
        SetSpec spec;
        spec.name = L"既存.bin";
        spec.data = PatternBytes(3000, 8);
        MakeSplitSet(folder.Path(), spec);
        // Length and pattern both differ from the set's data, so the comparison at the end tells
        // which file is there.
        const std::vector<uint8_t> old = PatternBytes(77, 9);
        WriteBytes(folder / spec.name, old);

        ChildProcess tool(folder / (spec.name + L".exe"), L"-s", folder.Path());
        HWND box = FindProcessWindow(tool.ProcessId(), L"#32770");
        ASSERT_NE(box, nullptr);
        // The window can be found before it is shown, so this waits up to two seconds, 200 times
        // 10 ms.
        for (int i = 0; i < 200 && !IsWindowVisible(box); ++i) Sleep(10);
        EXPECT_EQ(WindowText(GetDlgItem(box, IDCANCEL)), L"CANCEL");
        EXPECT_EQ(WindowText(box), L"QuendraJoint");
        // Posted, so the test does not wait inside the tool's handling of the click.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
        if (answer == IDOK) {
            EXPECT_EQ(tool.Wait(), 1u);
            EXPECT_EQ(ReadBytes(folder / spec.name), spec.data);
        } else {
            EXPECT_EQ(tool.Wait(), 0u);
            EXPECT_EQ(ReadBytes(folder / spec.name), old);
        }
    }
}

}  // namespace
}  // namespace quendra::restore::test

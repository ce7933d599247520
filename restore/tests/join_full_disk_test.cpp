// The join's writer running out of room: an 8 MB volume mounted on a folder (tests/with-small-drive)
// fills up while a split file is joined into it, without the free-space check.
#include <gtest/gtest.h>

#include <algorithm>

#include "restore/tests/set_maker.h"
#include "runner/tests/runner_harness.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

// Runs the restore tool to its end, closing the system error boxes it shows on the way.
DWORD RunClosingErrorBoxes(const std::wstring& folder, const std::wstring& name, const std::wstring& arguments,
                           std::vector<std::wstring>& boxes) {
    ChildProcess child(folder + L"\\" + name + L".exe", arguments, folder);
    for (int i = 0; i < 2400 && child.Running(); ++i) {
        if (HWND box = runner::test::FindTitledWindow(child.ProcessId(), L"Error Message", 50)) {
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            boxes.push_back(text);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            Sleep(100);
        }
    }
    return child.Wait();
}

// The write that finds the volume full is reported once, as the one before it had been waited for;
// nothing of the restore file is left and the log tells what happened.
TEST(RestoreMountedFolder, FullVolumeWhileJoining) {
    wchar_t mounted[1024] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_TEST_MOUNTED_FOLDER", mounted, 1024) == 0) {
        GTEST_SKIP() << "no mounted folder (runner/tests/with-small-drive mounts one as root)";
    }
    const std::wstring out = std::wstring(mounted) + L"満杯\\";
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "Camellia" : "plain");
        TempFolder folder;
        SetSpec spec;
        spec.name = L"溢れる.bin";
        spec.data = PatternBytes((10 << 20) + 5, 4);
        spec.pieceSize = 4 << 20;
        if (encrypted) spec.cipher = CipherKind::Camellia;
        MakeSplitSet(folder.Path(), spec);
        const std::wstring password = encrypted ? L" -p " + EncodedPassword(spec) : L"";
        std::vector<std::wstring> boxes;
        EXPECT_EQ(RunClosingErrorBoxes(folder.Path(), spec.name, L"-s -l" + password + L" -o " + Quote(out), boxes),
                  0u);
        for (const std::wstring& box : boxes) EXPECT_EQ(box.rfind(L"[Error:112]", 0), 0u) << box;

        const auto log = LogLines(out + spec.name + L".log");
        const std::wstring failure = L"\"ｴﾗｰ\",\"復元ファイルへの書き込みに失敗しました\"";
        EXPECT_EQ(std::count(log.begin(), log.end(), failure), 1);
        EXPECT_TRUE(HasLine(log, L"\"終了\",\"エラー "));
        // The first split file went in whole; the second is the one that did not fit.
        const auto first = std::find(log.begin(), log.end(), L"\"分割ｻｲｽﾞ\",\"4.00 MB (4,194,304 Byte)\"");
        EXPECT_NE(first, log.end());
        const auto failed = std::find(log.begin(), log.end(), failure);
        ASSERT_NE(failed, log.end());
        EXPECT_EQ(*(failed - 1), L"\"復元\",\"" + folder / (spec.name + L".002") + L"\"");
        EXPECT_EQ(ListFolder(out), std::vector<std::wstring>{spec.name + L".log"});
        RemoveTree(out);
    }
}

}  // namespace
}  // namespace quendra::restore::test

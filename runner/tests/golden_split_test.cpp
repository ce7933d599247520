// The split runner's encrypted output against the golden set of the restore tests, made with OpenSSL's
// command-line tool by restore/tests/golden/make-golden-set and not by the project's cipher code: a
// fault shared by the runner's writer and the restore tool cannot pass here.
#include <gtest/gtest.h>

#include <string>

#include "runner/tests/runner_harness.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;

std::wstring GoldenFolder() {
    return WinePath(QUENDRA_GOLDEN_SET) + L"\\";
}

// 黄金.txt under the password "golden12", Auto cipher, one piece: its chunks Camellia, Blowfish and
// Camellia, the last one zero-padded; the .pwd is the golden set's, byte for byte.
TEST(GoldenSplit, WritesWhatAnIndependentToolMade) {
    const std::wstring golden = GoldenFolder();
    const std::wstring name = L"黄金.txt";
    ASSERT_TRUE(FileExists(golden + L"original.txt")) << "the golden set is part of the tree";
    RunnerFolder runner;
    runner.WriteHandOver(L"golden12");
    TempFolder source(L"元"), out(L"出力");
    ASSERT_TRUE(CopyFileW((golden + L"original.txt").c_str(), (source / name).c_str(), TRUE));
    ASSERT_EQ(RunSplit(runner, L"-s 1 -k -m -w 0 " + Quote(out.Path()) + L" " + Quote(source / name)), 0u);
    EXPECT_EQ(ReadBytes(out / (name + L".001")), ReadBytes(golden + L"one-piece\\" + name + L".001"));
    EXPECT_EQ(ReadBytes(out / (name + L".tcm")), ReadBytes(golden + L"one-piece\\" + name + L".tcm"));
    EXPECT_EQ(ReadBytes(out / (name + L".pwd")), ReadBytes(golden + name + L".pwd"));
}

}  // namespace
}  // namespace quendra::runner::test

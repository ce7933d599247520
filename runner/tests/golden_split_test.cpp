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

// 黄金.txt under the password "golden12", one piece of each cipher: Auto's chunks are Camellia,
// Blowfish and Camellia, the last one zero-padded; Camellia pads to 16 bytes, Blowfish needs no pad.
TEST(GoldenSplit, WritesWhatAnIndependentToolMade) {
    const std::wstring golden = GoldenFolder();
    const std::wstring name = L"黄金.txt";
    ASSERT_TRUE(FileExists(golden + L"original.txt")) << "the golden set is part of the tree";
    struct Case {
        const wchar_t* kind;
        std::wstring expected;  // the folder of the piece and its .tcm
        std::wstring pwd;
    };
    const Case cases[] = {
        {L"0", golden + L"one-piece\\", golden + name + L".pwd"},
        {L"1", golden + L"one-piece-blowfish\\", golden + L"one-piece-blowfish\\" + name + L".pwd"},
        {L"2", golden + L"one-piece-camellia\\", golden + L"one-piece-camellia\\" + name + L".pwd"},
    };
    RunnerFolder runner;
    runner.WriteHandOver(L"golden12");
    TempFolder source(L"元");
    ASSERT_TRUE(CopyFileW((golden + L"original.txt").c_str(), (source / name).c_str(), TRUE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder out(L"出力");
        ASSERT_EQ(RunSplit(runner, L"-s 1 -k -m -w " + std::wstring(c.kind) + L" " + Quote(out.Path()) + L" " +
                                       Quote(source / name)),
                  0u);
        EXPECT_EQ(ReadBytes(out / (name + L".001")), ReadBytes(c.expected + name + L".001"));
        EXPECT_EQ(ReadBytes(out / (name + L".tcm")), ReadBytes(c.expected + name + L".tcm"));
        EXPECT_EQ(ReadBytes(out / (name + L".pwd")), ReadBytes(c.pwd));
    }
}

}  // namespace
}  // namespace quendra::runner::test

// Split sets restored by the real restore tool copy NAME.exe, in command-line mode.
#include <gtest/gtest.h>

#include "restore/tests/set_maker.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

struct RoundTrip {
    const char* label;
    size_t size;
    int64_t pieceSize;
    std::optional<CipherKind> cipher;
    bool infoFile;
    std::wstring options;
};

class RestoreRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RestoreRoundTrip, RestoresTheBytesAndTheTimesOfTheLastPiece) {
    const RoundTrip& c = GetParam();
    TempFolder folder(L"復元 元");
    SetSpec spec;
    spec.data = PatternBytes(c.size, static_cast<uint32_t>(c.size));
    spec.pieceSize = c.pieceSize;
    spec.cipher = c.cipher;
    spec.infoFile = c.infoFile;
    const int count = MakeSplitSet(folder.Path(), spec);
    const std::wstring password = c.cipher ? L" -p " + EncodedPassword(spec) : L"";

    ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, c.options + password + L" -l"), 1u) << c.label;
    const std::wstring restored = folder / spec.name;
    EXPECT_EQ(ReadBytes(restored), spec.data) << c.label;
    EXPECT_EQ(WriteTimeOf(restored), WriteTimeOf(PieceFileName(folder.Path(), spec.name, count)));

    const auto log = LogLines(folder / (spec.name + L".log"));
    EXPECT_TRUE(HasLine(log, L"\"復元ﾌｧｲﾙ数\",\"" + std::to_wstring(count) + L"\""));
    EXPECT_TRUE(HasLine(log, L"\"終了\",\"正常 "));
    EXPECT_EQ(HasLine(log, L"\"ﾊﾟｽﾜｰﾄﾞ\",\"一致\""), c.cipher.has_value());
    // Everything of the set stays: command-line runs without -r delete nothing.
    EXPECT_TRUE(FileExists(folder / (spec.name + L".exe")));
    EXPECT_TRUE(FileExists(PieceFileName(folder.Path(), spec.name, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RestoreRoundTrip,
    ::testing::Values(
        RoundTrip{"one piece", 1000, 1 << 20, std::nullopt, true, L"-s"},
        RoundTrip{"three pieces, 10-byte tail", 2 * (1 << 20) + 10, 1 << 20, std::nullopt, true, L"-s -v"},
        RoundTrip{"pieces larger than a block", 5 * (1 << 20) + 3, 3 * (1 << 20), std::nullopt, true, L"-v -s -f"},
        RoundTrip{"no information file", 300000, 70000, std::nullopt, false, L"-s -v"},
        RoundTrip{"Camellia, 1000 bytes", 1000, 1 << 20, CipherKind::Camellia, true, L"-s -v"},
        RoundTrip{"Blowfish, many pieces", 1000003, 250000, CipherKind::Blowfish, true, L"-s -v"},
        RoundTrip{"Auto, 3172 bytes", 3172, 1 << 20, CipherKind::Auto, true, L"-s -v"},
        RoundTrip{"Auto, many pieces", 2 * (1 << 20) + 777, 1 << 20, CipherKind::Auto, false, L"-v"},
        RoundTrip{"Camellia, chunks in pieces", 3 * (1 << 20) + 5, 3 * (1 << 20), CipherKind::Camellia, true,
                  L"-s -v"},
        // Pieces across the join's blocks (8 MiB with a cipher, 256 KiB without), read while the
        // block before is written.
        RoundTrip{"plain, pieces over two blocks", 2 * (17 << 20) + 4093, 17 << 20, std::nullopt, true, L"-s -v"},
        RoundTrip{"plain, pieces ending inside a block", 3 * (1 << 20) + 5, 1000003, std::nullopt, true, L"-v"},
        RoundTrip{"Auto, pieces of one block", (16 << 20) + 1, 8 << 20, CipherKind::Auto, true, L"-s -v"},
        RoundTrip{"Blowfish, pieces over two blocks", (17 << 20) + 1025, 17 << 20, CipherKind::Blowfish, true,
                  L"-s -v"},
        RoundTrip{"Camellia, pieces over two blocks", (20 << 20) + 17, 9 << 20, CipherKind::Camellia, false,
                  L"-v"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A restore tool on a system that starts none of its threads (a test build): the join writes each
// block as it reads it and the cipher works on the tool's own thread; the file is the same.
TEST(RestoreRoundTrip, WithoutThreadsOfItsOwn) {
    for (const std::optional<CipherKind> cipher : {std::optional<CipherKind>{}, std::optional{CipherKind::Auto}}) {
        TempFolder folder(L"復元 糸なし");
        SetSpec spec;
        spec.data = PatternBytes((17 << 20) + 1025, 3);
        spec.pieceSize = 9 << 20;
        spec.cipher = cipher;
        MakeSplitSet(folder.Path(), spec);
        wchar_t own[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        const std::wstring tests = std::wstring(own).substr(0, std::wstring(own).rfind(L'\\') + 1);
        ASSERT_TRUE(CopyFileW((tests + L"QuendraJointNoThreads.exe").c_str(), (folder / (spec.name + L".exe")).c_str(),
                              FALSE));
        const std::wstring password = cipher ? L" -p " + EncodedPassword(spec) : L"";
        ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-s -v -l" + password), 1u);
        EXPECT_EQ(ReadBytes(folder / spec.name), spec.data);
    }
}

TEST(RestoreRoundTrip, OutputFolderElsewhereAndStrayFilesIgnored) {
    TempFolder folder(L"分割 セット");
    TempFolder output(L"出力 先");
    SetSpec spec;
    spec.name = L"archive.part1.rar";
    spec.data = PatternBytes(200000, 7);
    spec.pieceSize = 64000;
    MakeSplitSet(folder.Path(), spec);
    // Neither a piece number 0 nor a word extension is a split file; NAME.7x would be number 7.
    WriteBytes(folder / L"archive.part1.rar.000", PatternBytes(100, 9));
    WriteBytes(folder / L"archive.part1.rar.old", PatternBytes(100, 9));
    const std::wstring target = output / L"新しい フォルダ";

    ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-s -v -l -o \"" + target + L"\""), 1u);
    EXPECT_EQ(ReadBytes(target + L"\\archive.part1.rar"), spec.data);
    EXPECT_TRUE(FileExists(target + L"\\archive.part1.rar.log"));
    EXPECT_FALSE(FileExists(folder / L"archive.part1.rar"));
    const auto log = LogLines(target + L"\\archive.part1.rar.log");
    EXPECT_TRUE(HasLine(log, L"\"復元ﾌｧｲﾙ数\",\"4\""));
    EXPECT_TRUE(HasLine(log, L"\"出力ﾌｫﾙﾀﾞ\",\"" + target + L"\\\""));
}

TEST(RestoreRoundTrip, ThousandPiecesJoinInNumberOrder) {
    TempFolder folder;
    SetSpec spec;
    spec.name = L"many.bin";
    spec.data = PatternBytes(1003 * 37, 3);
    spec.pieceSize = 37;
    ASSERT_EQ(MakeSplitSet(folder.Path(), spec), 1003);
    ASSERT_TRUE(FileExists(folder / L"many.bin.1000"));
    ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-s -v"), 1u);
    EXPECT_EQ(ReadBytes(folder / L"many.bin"), spec.data);
}

// Nothing to restore: the run succeeds without a restore file, and -r keeps the set, since only a
// restore file that stands whole lets the set go.
TEST(RestoreRoundTrip, EmptySetSucceedsWithoutRestoreFile) {
    TempFolder folder;
    SetSpec spec;
    spec.name = L"empty.bin";
    spec.data = PatternBytes(10, 1);
    spec.pieceSize = 10;
    MakeSplitSet(folder.Path(), spec);
    WriteBytes(folder / L"empty.bin.001", {});
    ASSERT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-v -r"), 1u);
    EXPECT_FALSE(FileExists(folder / L"empty.bin"));
    EXPECT_TRUE(FileExists(folder / L"empty.bin.001"));
    EXPECT_TRUE(FileExists(folder / L"empty.bin.tcm"));
}

}  // namespace
}  // namespace quendra::restore::test

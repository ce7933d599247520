#include "runner/output_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

namespace quendra::runner {
namespace {

constexpr std::int64_t MB = 1048576;

TEST(OutputRules, PieceCount) {
    struct Case {
        std::int64_t size, split;
        std::int32_t pieces;
    };
    for (const Case& c : {Case{0, MB, 0}, Case{1, MB, 1}, Case{MB, MB, 1}, Case{MB + 1, MB, 2},
                          Case{2500 * MB, 1000 * MB, 3}, Case{2000 * MB, 1000 * MB, 2}, Case{1000 * MB, MB, 1000}}) {
        EXPECT_EQ(PieceCount(c.size, c.split), c.pieces) << c.size << " / " << c.split;
    }
}

TEST(OutputRules, FatCapLeavesRoomForThePadding) {
    struct Case {
        std::int64_t split;
        bool encrypt;
        std::int64_t expected;
        bool warn;
    };
    // The caps as numbers, not as the module's own constants: FAT's largest file, and the largest
    // whole number of 1024-byte units below 4 GiB for encrypted pieces.
    constexpr std::int64_t kFatLargest = 4294967295, kFatLargestEncrypted = 4294966272;
    for (const Case& c : {Case{4095 * MB, false, 4095 * MB, false}, Case{4096 * MB, false, kFatLargest, false},
                          Case{5000 * MB, false, kFatLargest, true}, Case{4095 * MB, true, 4095 * MB, false},
                          Case{4096 * MB, true, kFatLargestEncrypted, false},
                          Case{5000 * MB, true, kFatLargestEncrypted, true}}) {
        const Adjustment cap = FatSplitSize(c.split, c.encrypt);
        EXPECT_EQ(cap.value, c.expected) << c.split;
        EXPECT_EQ(cap.warn, c.warn) << c.split;
    }
    // Every full encrypted piece is a whole number of every cipher unit, so its stored size stays
    // below FAT's limit.
    EXPECT_EQ(kFatLargestEncrypted % 1024, 0);
    EXPECT_EQ(kFatSplitCap, kFatLargest);
    EXPECT_EQ(kFatEncryptedSplitCap, kFatLargestEncrypted);
}

TEST(OutputRules, NetworkBufferCap) {
    EXPECT_EQ(NetworkBufferMB(8, true).value, 4);
    EXPECT_TRUE(NetworkBufferMB(8, true).warn);
    EXPECT_EQ(NetworkBufferMB(4, true).value, 4);
    EXPECT_FALSE(NetworkBufferMB(4, true).warn);
    EXPECT_EQ(NetworkBufferMB(3, true).value, 3);
    EXPECT_EQ(NetworkBufferMB(64, false).value, 64);
    EXPECT_FALSE(NetworkBufferMB(64, false).warn);
}

TEST(OutputRules, IdenticalSet) {
    const std::wstring source = L"Z:\\src\\movie.avi";
    const std::uint32_t t = 1700000000;
    struct Case {
        const char* what;
        std::vector<SetEntry> entries;
        bool identical;
    };
    const Case cases[] = {
        {"earlier split", {{L"Z:\\out\\movie.avi.001", 600, true, t}, {L"Z:\\out\\movie.avi.002", 400, true, t}}, true},
        {"with the restore tool", {{L"Z:\\out\\movie.avi.001", 1000, true, t}, {L"Z:\\out\\movie.avi.EXE", 5, true, 1}},
         true},
        {"restore information beside it", {{L"Z:\\out\\movie.avi.001", 1000, true, t}, {L"Z:\\out\\movie.avi.tcm", 20, true, 5}},
         false},
        {"other time", {{L"Z:\\out\\movie.avi.001", 1000, true, t + 1}}, false},
        {"sizes short", {{L"Z:\\out\\movie.avi.001", 999, true, t}}, false},
        {"nothing there", {}, false},
        {"an entry without status", {{L"Z:\\out\\movie.avi.001", 1000, true, t}, {L"Z:\\out\\movie.avi.002", 7, false, 0}},
         true},
        // The destination is the source's own folder: the source alone is no split of itself.
        {"only the source itself", {{L"z:\\SRC\\movie.avi", 1000, true, t}}, false},
        {"split beside the source", {{L"Z:\\src\\movie.avi", 1000, true, t}, {L"Z:\\src\\movie.avi.001", 1000, true, t}},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIdenticalSetOf(source, 1000, t, c.entries), c.identical) << c.what;
    }
}

bool SameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// Only the names a split writes, above the new last number, are an older set's pieces.
TEST(OutputRules, OlderPieceNumber) {
    struct Case {
        const wchar_t* fileName;
        std::int64_t number;
    };
    const Case cases[] = {
        {L"movie.avi.004", 4},     {L"MOVIE.AVI.005", 5},
        {L"movie.avi.1000", 1000}, {L"movie.avi.003", 0},  // the new set's own last piece
        {L"movie.avi.0004", 0},    {L"movie.avi.4", 0},
        {L"movie.avi.004x", 0},    {L"movie.avi.tcm", 0},
        {L"movie.avi", 0},         {L"other.avi.004", 0},
        {L"movie.avi.000", 0},     {L"movie.avi.99999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OlderPieceNumber(c.fileName, L"movie.avi", 3, SameIgnoringAsciiCase), c.number) << c.fileName;
    }
}

}  // namespace
}  // namespace quendra::runner

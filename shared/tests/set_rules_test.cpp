/*
 * Checks the rules that decide whether the files of a split set fit together: the password file's
 * kind and size, the stored length against the original size, and the information list against the
 * pieces present. Each rule is a function of plain values, so the tests give it tables and touch
 * no files. Texts made by PasswordFileText and lists read by ParseInfoFile are also passed through
 * the rules, to keep writer, parser and rules in step.
 */
#include "shared/set_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendra {
namespace {

// The two facts are judged apart, so a bad kind line does not lose a good size and the other way
// round. Blanks around a number and either kind of line end are accepted. The largest 64-bit value
// is still read, while a number beyond it counts as unreadable and does not wrap round.
TEST(PasswordFileFacts, KindAndSizeLinesAreReadStrictly) {
    struct Case {
        const char* bytes;
        std::optional<CipherKind> kind;
        std::optional<int64_t> size;
    } cases[] = {
        {"2\r\nABCD\r\n1000\r\n", CipherKind::Camellia, 1000},
        {"0\nABCD\n9223372036854775807", CipherKind::Auto, 9223372036854775807LL},
        {" 1 \r\nABCD\r\n 5 \r\n", CipherKind::Blowfish, 5},
        // The size line: zero, negative, missing, empty, not a number, a number with more behind it.
        {"2\r\nABCD\r\n0\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\n-1000\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\n\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\nzehn\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\n1000x\r\n", CipherKind::Camellia, std::nullopt},
        {"2\r\nABCD\r\n99999999999999999999\r\n", CipherKind::Camellia, std::nullopt},
        // The kind line: outside 0-2, missing, not a number.
        {"3\r\nABCD\r\n1000\r\n", std::nullopt, 1000},
        {"-1\r\nABCD\r\n1000\r\n", std::nullopt, 1000},
        {"\r\nABCD\r\n1000\r\n", std::nullopt, 1000},
        {"x\r\nABCD\r\n1000\r\n", std::nullopt, 1000},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const PasswordFileFacts facts = ReadPasswordFileFacts(c.bytes);
        EXPECT_EQ(facts.kind, c.kind) << c.bytes;
        EXPECT_EQ(facts.totalSize, c.size) << c.bytes;
        // Sound needs both facts; one of them alone is not enough.
        EXPECT_EQ(facts.Sound(), c.kind.has_value() && c.size.has_value()) << c.bytes;
    }
}

TEST(PasswordFileFacts, AgreesWithTheWrittenFile) {
    for (const CipherKind kind : {CipherKind::Auto, CipherKind::Blowfish, CipherKind::Camellia}) {
        // 4294967296 is one more than 32 bits can hold, so a size cut short on the way out or in
        // would show.
        const PasswordFileFacts facts = ReadPasswordFileFacts(PasswordFileText(kind, "00FF", 4294967296LL));
        EXPECT_EQ(facts.kind, kind);
        EXPECT_EQ(facts.totalSize, 4294967296LL);
    }
}

// The stored length may exceed the size by less than one unit. For Camellia with size 1000, 1015
// fits and 1016 does not, as the excess of 16 is a full unit. The stored length need not be a
// multiple of the unit. Size 0 with nothing stored would pass this difference test, so it is
// refused for not being positive.
TEST(StoredBytesHoldSize, AtLeastTheSizeAndLessThanOneUnitMore) {
    struct Case {
        CipherKind kind;
        int64_t stored;
        int64_t size;
        bool fits;
    } cases[] = {
        {CipherKind::Camellia, 1008, 1000, true},
        {CipherKind::Camellia, 1000, 1000, true},
        {CipherKind::Camellia, 1015, 1000, true},
        {CipherKind::Camellia, 1016, 1000, false},
        {CipherKind::Camellia, 999, 1000, false},
        {CipherKind::Blowfish, 1000008, 1000003, true},
        {CipherKind::Blowfish, 1000011, 1000003, false},
        {CipherKind::Blowfish, 1000002, 1000003, false},
        {CipherKind::Auto, 4096, 3172, true},
        {CipherKind::Auto, 4096, 3072, false},
        {CipherKind::Auto, 4096, 4096, true},
        {CipherKind::Auto, 0, 0, false},
        {CipherKind::Camellia, 16, -5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredBytesHoldSize(c.stored, c.size, c.kind), c.fits)
            << int(c.kind) << " " << c.stored << " " << c.size;
    }
    EXPECT_EQ(CipherUnitBytes(CipherKind::Camellia), 16);
    EXPECT_EQ(CipherUnitBytes(CipherKind::Blowfish), 8);
    EXPECT_EQ(CipherUnitBytes(CipherKind::Auto), 1024);
}

// Numbers run from 1 as in a real list. Checksum and size are the same throughout, since these
// tests vary only the numbers and counts.
std::vector<InfoEntry> Entries(int count) {
    std::vector<InfoEntry> entries;
    for (int k = 1; k <= count; ++k) entries.push_back({k, 0x1234u, 100});
    return entries;
}

// A surplus is reported before a gap: with three entries and pieces 1, 2 and 5, piece 3 is missing
// too, but the result is MorePieces and the missing number stays 0. A number present twice also
// counts as surplus. If pieces are only missing, the lowest missing number is given.
TEST(MatchInfoToPieces, CountsAndNumbersAgainstThePiecesPresent) {
    struct Case {
        const char* label;
        int listed;
        std::vector<int64_t> present;
        InfoMismatch mismatch;
        int64_t missing;
    } cases[] = {
        {"all there", 3, {1, 2, 3}, InfoMismatch::None, 0},
        {"one of one", 1, {1}, InfoMismatch::None, 0},
        {"no entries", 0, {1, 2}, InfoMismatch::NoEntries, 0},
        {"fewer entries than pieces", 2, {1, 2, 3}, InfoMismatch::MorePieces, 0},
        {"a piece beyond the list", 3, {1, 2, 5}, InfoMismatch::MorePieces, 0},
        {"two pieces of one number", 2, {1, 2, 2}, InfoMismatch::MorePieces, 0},
        {"last piece gone", 4, {1, 2, 3}, InfoMismatch::MissingPiece, 4},
        {"middle piece gone", 4, {1, 3, 4}, InfoMismatch::MissingPiece, 2},
        {"first piece gone", 2, {2}, InfoMismatch::MissingPiece, 1},
    };
    for (const Case& c : cases) {
        const InfoMatch match = MatchInfoToPieces(Entries(c.listed), c.present);
        EXPECT_EQ(match.mismatch, c.mismatch) << c.label;
        EXPECT_EQ(match.missingNumber, c.missing) << c.label;
        EXPECT_EQ(match.Fits(), c.mismatch == InfoMismatch::None) << c.label;
        // Sets faults of the list itself apart from a missing piece, where the list may be right
        // and a file is gone.
        EXPECT_EQ(match.ContentFault(),
                  c.mismatch == InfoMismatch::NoEntries || c.mismatch == InfoMismatch::MorePieces)
            << c.label;
    }
}

// The information files of the fault list reach the rules as valid but empty, so the rules must catch them.
TEST(MatchInfoToPieces, EmptyInformationFilesListNoPiece) {
    // The first text is a valid list of no pieces, so there the parser lets it through and the
    // rule has to answer NoEntries.
    for (const char* bytes : {"0\r\n", "word", "\x8f\x01\xfe"}) {
        const InfoFileContent content = ParseInfoFile(bytes);
        // Refused by the parser or by the rules; never taken as a list that fits.
        EXPECT_TRUE(!content.valid || MatchInfoToPieces(content.entries, {1, 2}).mismatch == InfoMismatch::NoEntries)
            << bytes;
    }
}

TEST(PartialRestorePath, BesideTheRestoreFileWithinTheNameLimit) {
    EXPECT_EQ(PartialRestorePath(L"C:\\out\\movie.avi"), L"C:\\out\\movie.avi.restoring.tmp");
    EXPECT_EQ(PartialRestorePath(L"/tmp/out/movie.avi"), L"/tmp/out/movie.avi.restoring.tmp");
    EXPECT_EQ(PartialRestorePath(L"movie.avi"), L"movie.avi.restoring.tmp");
    // A set name of 251 characters (the longest whose split files NAME.001 fit a name) is cut.
    const std::wstring longName(251, L'n');
    const std::wstring partial = PartialRestorePath(L"D:\\" + longName);
    // Leaves out the 3 characters of the drive root, as the limit holds for the name and not for
    // the path. The ending has 14 characters, so 241 of the 251 remain.
    EXPECT_EQ(partial.size() - 3, 255u);
    EXPECT_EQ(partial, L"D:\\" + std::wstring(241, L'n') + L".restoring.tmp");
}

// 0 means that no piece is missing, which cannot be mistaken for a piece because numbers start at
// 1. With 1 and 2 present out of 4, the answer is 3, the first of the two gaps.
TEST(FirstMissingPieceNumber, FindsTheFirstGap) {
    EXPECT_EQ(FirstMissingPieceNumber({1, 2, 3}, 3), 0);
    EXPECT_EQ(FirstMissingPieceNumber({1, 3}, 3), 2);
    EXPECT_EQ(FirstMissingPieceNumber({2, 3}, 3), 1);
    EXPECT_EQ(FirstMissingPieceNumber({}, 0), 0);
    EXPECT_EQ(FirstMissingPieceNumber({1, 2}, 4), 3);
}

}  // namespace
}  // namespace quendra

/*
 * Checks the formats of a split set: the checksum of the pieces, the file names, the restore
 * information file and the password file. Writers and parsers are tested against each other, and
 * also against fixed texts, because a round trip alone would not notice a change made to both
 * sides. The checksum has a slow second implementation here to compare with, and the encrypted
 * texts have answers from an independent tool. Tests that encrypt names or passwords share a
 * fixture that releases the Camellia state after each of them.
 */
#include "shared/split_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

namespace quendra {
namespace {

// Starts from 0, so the result is that of a complete file and not of a continued one.
uint32_t Checksum(const std::string& text) {
    return SplitChecksum(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
}

// The checksum written the plain way, byte by byte.
uint32_t ReferenceChecksum(const std::vector<uint8_t>& bytes) {
    uint32_t value = 0;
    // The length rounded down to whole 4-byte words; the 0 to 3 bytes left are handled differently
    // below.
    const size_t whole = bytes.size() / 4 * 4;
    // Each word is taken with its first byte lowest, and the words are joined by XOR.
    for (size_t i = 0; i < whole; ++i) value ^= uint32_t(bytes[i]) << (8 * (i % 4));
    uint32_t tail = 0;
    // The tail is put together the other way round, with its first byte highest: "ab" gives
    // 0x6162, not 0x6261.
    for (size_t i = whole; i < bytes.size(); ++i) tail = tail << 8 | bytes[i];
    return value ^ tail;
}

// "abcde" shows both byte orders: the word 0x64636261 XOR the tail 0x65 is 0x64636204. "abcdabcd"
// gives 0, as two equal words cancel out.
TEST(SplitChecksum, Examples) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 0x00000000},     {"a", 0x00000061},     {"ab", 0x00006162},       {"abc", 0x00616263},
        {"abcd", 0x64636261}, {"abcde", 0x64636204}, {"abcdabcd", 0x00000000},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(Checksum(text), value) << text;
}

TEST(SplitChecksum, AgreesWithReferenceOverRandomLengthsAndChunks) {
    // The fixed seed gives the same lengths and bytes on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(random() % 5000);
        for (uint8_t& b : bytes) b = uint8_t(random());
        // Start at an odd address, as a chunk inside a larger buffer may.
        std::vector<uint8_t> shifted(1);
        // Behind the one byte already there, so the data starts one byte into the allocation.
        shifted.insert(shifted.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(SplitChecksum(shifted.data() + 1, bytes.size(), 0), ReferenceChecksum(bytes)) << bytes.size();

        // Chunks of multiples of 4 carry the value; only the last may be of any length.
        uint32_t carried = 0;
        size_t offset = 0;
        while (offset < bytes.size()) {
            // Chunks of 4 to 1200 bytes, in steps of 4, with the last one cut to what is left. A
            // chunk in the middle with an odd length would have its last bytes folded in as a
            // tail, in the wrong byte order.
            const size_t chunk = std::min(bytes.size() - offset, size_t(random() % 300) * 4 + 4);
            carried = SplitChecksum(bytes.data() + offset, chunk, carried);
            offset += chunk;
        }
        ASSERT_EQ(carried, ReferenceChecksum(bytes)) << bytes.size();
    }
}

// The number is filled up to three digits and simply grows beyond 999. It is added behind the
// whole name, whose own extension stays. The folder is given with its closing backslash.
TEST(SplitSetNames, PieceFileName) {
    struct Case {
        const wchar_t* name;
        int32_t number;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"archive.part1.rar", 1, L"D:\\Out\\archive.part1.rar.001"},
        {L"archive.part1.rar", 12, L"D:\\Out\\archive.part1.rar.012"},
        {L"movie.avi", 999, L"D:\\Out\\movie.avi.999"},
        {L"movie.avi", 1000, L"D:\\Out\\movie.avi.1000"},
        {L"\u52d5\u753b \U0001F3AC.mp4", 2, L"D:\\Out\\\u52d5\u753b \U0001F3AC.mp4.002"},
    };
    for (const Case& c : cases) EXPECT_EQ(PieceFileName(L"D:\\Out\\", c.name, c.number), c.expected);
}

// After the set name may come either .par2 alone or .vol, digits, a plus sign, digits and .par2.
// Both groups need at least one digit, and nothing may follow. A piece number in between, as in
// movie.avi.001.par2, does not match.
TEST(SplitSetNames, RecoveryFileNames) {
    struct Case {
        const wchar_t* fileName;
        bool recovery;
    };
    const Case cases[] = {
        {L"movie.avi.par2", true},          {L"movie.avi.PAR2", true},
        {L"movie.avi.vol0+1.par2", true},   {L"movie.avi.vol00+12.par2", true},
        {L"movie.avi.VOL3+4.Par2", true},   {L"movie.avi.vol+1.par2", false},
        {L"movie.avi.vol0+.par2", false},   {L"movie.avi.vol0-1.par2", false},
        {L"movie.avi.vol0+1.par2.txt", false}, {L"movie.avi.volx+1.par2", false},
        {L"movie.avi.par", false},          {L"other.avi.par2", false},
        {L"movie.avi", false},              {L"movie.avi.001.par2", false},
        {L"MOVIE.avi.par2", false},
    };
    // The set name as the caller's file system compares it; the extensions in any case.
    const auto SameOrdinal = [](const std::wstring& a, const std::wstring& b) { return a == b; };
    for (const Case& c : cases) {
        // The exact comparison passed in here is why MOVIE.avi.par2 is refused; a caller that
        // ignores case would get another answer for it.
        EXPECT_EQ(IsRecoveryFileName(c.fileName, L"movie.avi", SameOrdinal), c.recovery) << c.fileName;
    }
}

// A line holds the number with at least three digits, the checksum as eight lower-case hexadecimal
// digits and the size in decimal. Sizes above 32 bits must come out whole.
TEST(RestoreInfoFile, LinesAreAsciiWithCrLf) {
    EXPECT_EQ(InfoHeaderText(3), "3\r\n");
    EXPECT_EQ(InfoLineText(1, 0x00ab12cd, 1048576000), "001 00ab12cd 1048576000\r\n");
    EXPECT_EQ(InfoLineText(1000, 0xffffffff, 524288000), "1000 ffffffff 524288000\r\n");
    EXPECT_EQ(InfoLineText(7, 0, 5000000000LL), "007 00000000 5000000000\r\n");
}

TEST(RestoreInfoFile, ReadsWhatTheWriterWrites) {
    const std::vector<InfoEntry> written = {
        {1, 0x01234567, 1048576000}, {2, 0xfedcba98, 1048576000}, {3, 0x00000000, 524288000}};
    std::string text = InfoHeaderText(3);
    for (const InfoEntry& e : written) text += InfoLineText(e.number, e.checksum, e.size);

    const InfoFileContent content = ParseInfoFile(text);
    // Stops the test here on failure, as the loop below indexes the entries.
    ASSERT_TRUE(content.valid);
    ASSERT_EQ(content.entries.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(content.entries[i].number, written[i].number);
        EXPECT_EQ(content.entries[i].checksum, written[i].checksum);
        EXPECT_EQ(content.entries[i].size, written[i].size);
    }
}

// The count line must have one field and equal the number of entries, each entry needs three
// fields, and the numbers must run 1, 2, 3 in file order. Blank lines and blanks around a line are
// ignored. A file that breaks a rule gives no entries at all, not those read before the fault. A
// count of 0 without entries is valid, so callers must handle an empty list themselves.
TEST(RestoreInfoFile, ValidityRules) {
    struct Case {
        const char* what;
        std::string text;
        bool valid;
        size_t entries;
    };
    const std::string entry1 = "001 0000abcd 10\r\n";
    const std::string entry2 = "002 ffffffff 5\r\n";
    const Case cases[] = {
        {"two entries", "2\r\n" + entry1 + entry2, true, 2},
        {"blank lines between", "\r\n2\r\n\r\n" + entry1 + "  \t \r\n" + entry2 + "\r\n", true, 2},
        {"line feeds only, no last line end", "2\n001 0000abcd 10\n002 ffffffff 5", true, 2},
        {"blanks around lines", "  2  \r\n\t001 0000abcd 10 \r\n002 ffffffff 5\r\n", true, 2},
        {"no split files", "0\r\n", true, 0},
        {"a long line with trailing blanks", "1\r\n001 0000abcd 10" + std::string(400, ' ') + "\r\n", true, 1},
        {"first entry number 2", "1\r\n002 0000abcd 10\r\n", false, 0},
        {"entries out of order", "2\r\n" + entry2 + entry1, false, 0},
        {"count 3 with two entries", "3\r\n" + entry1 + entry2, false, 0},
        {"count 1 with two entries", "1\r\n" + entry1 + entry2, false, 0},
        {"count line of two fields", "2 x\r\n" + entry1 + entry2, false, 0},
        {"entry of two fields", "1\r\n001 0000abcd\r\n", false, 0},
        {"entry of one field", "1\r\n001\r\n", false, 0},
        {"empty file", "", false, 0},
        {"blank file", "\r\n \r\n", false, 0},
    };
    for (const Case& c : cases) {
        const InfoFileContent content = ParseInfoFile(c.text);
        EXPECT_EQ(content.valid, c.valid) << c.what;
        EXPECT_EQ(content.entries.size(), c.entries) << c.what;
    }
}

class PasswordFile : public ::testing::Test {
protected:
    // Runs after a failed test as well, so Camellia state left by one test does not reach the
    // next.
    void TearDown() override { CamelliaRelease(); }
};

// The name takes 2 bytes per character, is filled up to whole 16-byte blocks and written as two
// digits per byte. The 9 characters of movie.avi are 18 bytes, so 32 bytes and 64 digits. abcdefgh
// fills one block exactly and gets no extra one. 255 characters are 510 bytes, so 512 bytes and
// 1024 digits.
TEST_F(PasswordFile, CheckTextLengthFollowsPaddedName) {
    const std::pair<std::wstring, size_t> cases[] = {
        {L"movie.avi", 64}, {L"abcdefgh", 32}, {L"a", 32}, {std::wstring(255, L'n'), 1024}};
    for (const auto& [name, digits] : cases) {
        const std::string check = PasswordCheckText(name, "secret");
        EXPECT_EQ(check.size(), digits);
        EXPECT_TRUE(std::all_of(check.begin(), check.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        })) << check;
    }
}

TEST_F(PasswordFile, FileTextIsThreeCrLfLines) {
    EXPECT_EQ(PasswordFileText(CipherKind::Blowfish, "ABCD", 1000003), "1\r\nABCD\r\n1000003\r\n");
    // An empty check text still takes up its line, or the size would move up into its place.
    EXPECT_EQ(PasswordFileText(CipherKind::Auto, "", 5000000000LL), "0\r\n\r\n5000000000\r\n");
}

TEST_F(PasswordFile, RoundTripRecoversSetNameOnlyWithThePassword) {
    const std::wstring names[] = {L"movie.avi", L"\u52d5\u753b\u30d5\u30a1\u30a4\u30eb.mp4", L"\U0001F3AC clip.mov",
                                  std::wstring(255, L'x')};
    for (const std::wstring& name : names) {
        const std::string bytes = PasswordFileText(CipherKind::Camellia, PasswordCheckText(name, "pass"), 2621440000);
        const PasswordFileContent content = ParsePasswordFile(bytes);
        EXPECT_EQ(content.kind, CipherKind::Camellia);
        EXPECT_EQ(content.totalSize, 2621440000);
        // The name comes back without the zeros that filled its last block.
        EXPECT_EQ(DecryptCheckText(content.checkText, "pass"), name);
        // A wrong password is not reported as an error; it gives some other text. Only the length
        // of the name is compared, so a difference behind it cannot make the test pass.
        EXPECT_NE(DecryptCheckText(content.checkText, "wrong").substr(0, name.size()), name);
    }
}

// Known answers made with OpenSSL's command-line tool, not with the cipher module: the name (or the
// marker and password) in UTF-16LE, zero-padded to whole blocks, Camellia-256 under the key text
// zero-padded to 32 bytes, e.g.
//   (printf 'movie.avi' | iconv -t UTF-16LE; head -c 14 /dev/zero) |
//       openssl enc -camellia-256-ecb -nopad -K $(printf secret | xxd -p) | xxd -p -c 64
TEST_F(PasswordFile, CheckTextMatchesAnIndependentToolsKnownAnswers) {
    struct Case {
        std::wstring name;
        const char* check;
    };
    const Case cases[] = {
        {L"movie.avi", "E5470F4695A95989488CFA9EE0655A680A6D0686F7D7E64360D8D544AC707DBF"},
        {L"\u52d5\u753b.mp4", "7C38ECC37FA58F9B542ED0F659A1C883"},  // 動画.mp4: 12 bytes, one block
    };
    for (const Case& c : cases) {
        // Checked in both directions, because a round trip would also succeed with a wrong byte
        // order, padding or key length used on both sides.
        EXPECT_EQ(PasswordCheckText(c.name, "secret"), c.check);
        EXPECT_EQ(DecryptCheckText(c.check, "secret"), c.name);
    }
}

//   (printf 'QNDRPWsecret' | iconv -t UTF-16LE; head -c 8 /dev/zero) |
//       openssl enc -camellia-256-ecb -nopad -K $(printf WORKSTATION-0001 | xxd -p) | xxd -p -c 64
TEST_F(PasswordFile, ProtectedFormMatchesAnIndependentToolsKnownAnswers) {
    // The marker and secret make 12 characters or 24 bytes, filled up to 32, hence 64 digits.
    const std::pair<std::wstring, const wchar_t*> cases[] = {
        {L"secret", L"541F8F2D9E095CFF6E432F4F08CBB09AF04621213ABE81F878717786DFF23AE8"},
        {L"\u30d1\u30b9\u30ef\u30fc\u30c9",  // パスワード: 22 bytes with the marker, two blocks
         L"AEE1CB5234C88D2BA1E1AA8AE4675977CABE8A6F377054B8BEB320C1726E42FD"},
    };
    for (const auto& [password, hex] : cases) {
        EXPECT_EQ(ProtectPassword(password, "WORKSTATION-0001"), hex);
        EXPECT_EQ(UnprotectPassword(hex, "WORKSTATION-0001"), password);
    }
}

TEST_F(PasswordFile, CheckTextIgnoresAKeyScheduledElsewhere) {
    // Taken before the other table exists, as the value to compare with.
    const std::string fresh = PasswordCheckText(L"movie.avi", "secret");
    // A runner job schedules its data table with the same key text before the password file.
    CamelliaKeyTable jobTable;
    // The key text is the same but the table is another one. Were the check text to rely on this
    // text being scheduled already, it would encrypt with a table that had not been set up for it.
    CamelliaSetKey(jobTable, "secret", 256);
    EXPECT_EQ(PasswordCheckText(L"movie.avi", "secret"), fresh);
}

// This reader is lenient: an unreadable kind becomes Auto, a missing check text becomes empty and
// a missing size becomes 0. Digits at the start of the size line are enough, so "77 bytes" gives
// 77. Callers that must tell a missing value from a real one cannot do so from this result;
// ReadPasswordFileFacts keeps them apart.
TEST_F(PasswordFile, ParsesMissingPartsAsEmpty) {
    struct Case {
        std::string bytes;
        CipherKind kind;
        std::string check;
        int64_t size;
    };
    const Case cases[] = {
        {"", CipherKind::Auto, "", 0},
        {"1\n", CipherKind::Blowfish, "", 0},
        {"2\nAB12\n", CipherKind::Camellia, "AB12", 0},
        {"0\r\nAB12\r\n77 bytes\r\n", CipherKind::Auto, "AB12", 77},
        {"x\r\nAB12\r\n-\r\n", CipherKind::Auto, "AB12", 0},
    };
    for (const Case& c : cases) {
        const PasswordFileContent content = ParsePasswordFile(c.bytes);
        EXPECT_EQ(content.kind, c.kind) << c.bytes;
        EXPECT_EQ(content.checkText, c.check) << c.bytes;
        EXPECT_EQ(content.totalSize, c.size) << c.bytes;
    }
}

TEST_F(PasswordFile, ProtectedPasswordRoundTrip) {
    const std::string computer = "WORKSTATION-0001";
    const std::wstring passwords[] = {L"a", L"pass word", L"0123456789abcdef", L"\u30d1\u30b9\u30ef\u30fc\u30c9",
                                      L"\U0001F511key"};
    for (const std::wstring& password : passwords) {
        const std::wstring hex = ProtectPassword(password, computer);
        // One 16-byte block is 32 digits, and only whole blocks are written.
        EXPECT_EQ(hex.size() % 32, 0u);
        EXPECT_TRUE(std::all_of(hex.begin(), hex.end(),
                                [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }));
        EXPECT_EQ(UnprotectPassword(hex, computer), password);
        // Blanks and line ends around the text are passed over.
        EXPECT_EQ(UnprotectPassword(L"  " + hex + L"\r\n", computer), password);
        // Under another computer name the marker does not appear after decryption, so the result
        // is empty instead of a garbled password.
        EXPECT_EQ(UnprotectPassword(hex, "OTHER-PC"), L"");
    }
    // 16 characters and the 6 of the marker are 44 bytes, filled up to 48, which gives 96 digits.
    EXPECT_EQ(ProtectPassword(L"0123456789abcdef", computer).size(), 96u);
}

TEST_F(PasswordFile, UnprotectRejectsTextsWithoutMarker) {
    const std::string computer = "PC";
    std::wstring hex = ProtectPassword(L"secret", computer);
    // Digits are written in upper case but must be read in either case.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    EXPECT_EQ(UnprotectPassword(hex, computer), L"secret");

    // Nothing, less than a block, one whole block of valid digits without the marker inside, and
    // text that is not hexadecimal. Each must give an empty password.
    const std::wstring foreign[] = {L"", L"00", L"0123456789ABCDEF0123456789ABCDEF", L"not hex at all"};
    for (const std::wstring& text : foreign) EXPECT_EQ(UnprotectPassword(text, computer), L"") << text.size();
}

}  // namespace
}  // namespace quendra

/*
 * Runs Camellia, Blowfish, the split-data buffer calls built on both, and the hexadecimal and
 * UTF-16 helpers against published vectors, answers from another tool and round trips. Setting a
 * key stores its schedule in the caller's table and its text in a shared cache; a later call with
 * the cached text leaves its table alone. Tests therefore release the caches between calls that
 * must both take effect, and the fixture releases them around each test. The Camellia key length
 * is shared too, and outlives a release. Buffer calls take an alternation value by reference,
 * which must return to its starting value before decrypting from the start of the data.
 */
#include "shared/cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shared/tests/rfc3713_vectors.h"

namespace quendra {
namespace {

std::vector<uint8_t> Bytes(const std::string& hex) {
    return HexDecode(hex);
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform and a
// failure can be repeated. Each byte is the low 8 bits of one draw.
std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Every test starts and ends with empty key caches, as every real use does.
class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseAll(); }
    void TearDown() override { ReleaseAll(); }
    static void ReleaseAll() {
        CamelliaRelease();
        BlowfishRelease();
    }
};

// The text must decode to 16 bytes, one Camellia block, because the cipher reads and writes that
// much in place. The rounds follow the key length set last, not anything passed here.
std::string EncryptedBlock(CamelliaKeyTable& table, const std::string& plainHex) {
    std::vector<uint8_t> block = Bytes(plainHex);
    CamelliaEncryptBlock(table, block.data(), block.data());
    return HexEncode(block);
}

TEST_F(CipherTest, CamelliaMatchesRfc3713VectorsInPublishedByteOrder) {
    const auto& cases = rfc3713::kVectors;
    const std::string plain = rfc3713::kPlain;
    for (const rfc3713::Vector& c : cases) {
        SCOPED_TRACE(c.bits);
        // The longer RFC keys contain a zero byte, which a key text cannot carry: the key length is
        // set through a key text and the RFC key is scheduled into the table directly.
        CamelliaKeyTable table;
        CamelliaSetKey(table, "length", c.bits);
        // The next pass sets the text "length" again. With the cache emptied that call cannot be
        // skipped, so the key length of each vector takes effect.
        CamelliaRelease();
        Camellia_set_key(Bytes(c.key).data(), c.bits, &table.key);
        EXPECT_EQ(EncryptedBlock(table, plain), c.cipher);

        std::vector<uint8_t> block = Bytes(c.cipher);
        CamelliaDecryptBlock(table, block.data(), block.data());
        EXPECT_EQ(HexEncode(block), plain);

        // The split-data cipher keeps the published byte order as well.
        SplitDataKeys keys;
        // This table never goes through CamelliaSetKey. Its number of rounds comes from the length
        // set above for the other table, which is still in force.
        Camellia_set_key(Bytes(c.key).data(), c.bits, &keys.camellia.key);
        std::vector<uint8_t> data = Bytes(plain);
        int alternation = 0;
        ASSERT_EQ(EncryptBuffer(data.data(), 16, CipherKind::Camellia, keys, alternation), 16);
        EXPECT_EQ(HexEncode(data), c.cipher);
        ASSERT_EQ(DecryptBuffer(data.data(), 16, CipherKind::Camellia, keys, alternation), 16);
        EXPECT_EQ(HexEncode(data), plain);
    }

    // The 128-bit key has no zero byte, so it also goes through the key text path.
    CamelliaKeyTable table;
    // Needs the 128-bit vector to stand first in kVectors. The loop leaves the length of its last
    // vector in force, so this call also has to bring back 128.
    CamelliaSetKey(table, AsText(Bytes(cases[0].key)), 128);
    EXPECT_EQ(EncryptedBlock(table, plain), cases[0].cipher);
}

TEST_F(CipherTest, LatestKeyLengthDecidesRoundsOfEveryTable) {
    const std::string plain = "0123456789ABCDEFFEDCBA9876543210";
    CamelliaKeyTable table128;
    // The 128-bit vector of RFC 3713 uses the same 16 bytes as key and as plaintext, so one
    // constant serves for both.
    CamelliaSetKey(table128, AsText(Bytes(plain)), 128);
    ASSERT_EQ(EncryptedBlock(table128, plain), "67673138549669730857065648EABE43");

    CamelliaKeyTable other;
    CamelliaSetKey(other, "other", 256);
    // The schedule in table128 is unchanged, but setting 256 bits for another table makes this
    // block run 24 rounds instead of 18, so the result differs.
    EXPECT_NE(EncryptedBlock(table128, plain), "67673138549669730857065648EABE43");
    CamelliaSetKey(other, "again", 128);
    // Setting 128 bits for the other table is enough to bring back the published result; table128
    // itself needs no new key.
    EXPECT_EQ(EncryptedBlock(table128, plain), "67673138549669730857065648EABE43");
    // Leaves 256 bits behind for what runs next in the process, since TearDown empties the key
    // caches but does not undo the length.
    CamelliaSetKey(other, "back", 256);
}

TEST_F(CipherTest, CamelliaKeyIsKeyTextCutOrZeroPadded) {
    struct Case {
        std::string keyText;
        std::string rawKey;  // 32 bytes
    };
    const std::string longText = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The explicit length 5 keeps the zero byte and "cd" in the third string, yet its raw key
    // stops after "ab": a key text counts up to its first zero byte. The long text has 36
    // characters, of which the first 32, up to "v", form the key.
    const Case cases[] = {
        {"abc", std::string("abc") + std::string(29, '\0')},
        {"", std::string(32, '\0')},
        {std::string("ab\0cd", 5), std::string("ab") + std::string(30, '\0')},
        {longText, longText.substr(0, 32)},
    };
    const std::vector<uint8_t> plain = RandomBytes(16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyText);
        CamelliaKeyTable expected;
        // Schedules the 32 raw bytes directly, past the key text rules under test. The
        // CamelliaSetKey call below puts the 256-bit rounds in force for both tables, so it must
        // come before either encryption.
        Camellia_set_key(reinterpret_cast<const unsigned char*>(c.rawKey.data()), 256, &expected.key);
        CamelliaKeyTable table;
        CamelliaSetKey(table, c.keyText, 256);
        CamelliaRelease();

        std::vector<uint8_t> a = plain, b = plain;
        CamelliaEncryptBlock(expected, a.data(), a.data());
        CamelliaEncryptBlock(table, b.data(), b.data());
        EXPECT_EQ(a, b);
    }
}

TEST_F(CipherTest, CamelliaCacheSkipsSameKeyTextUntilReleased) {
    const std::vector<uint8_t> plain = RandomBytes(16, 2);
    // Works on a copy of the plain block, so that two results differ only if the tables do.
    auto encrypt = [&plain](CamelliaKeyTable& table) {
        std::vector<uint8_t> block = plain;
        CamelliaEncryptBlock(table, block.data(), block.data());
        return block;
    };
    CamelliaKeyTable first, second;
    CamelliaSetKey(first, "secret", 256);
    CamelliaSetKey(second, "secret", 256);  // skipped: the cache holds this key text
    // The skipped call never wrote the schedule of "secret" into the second table, so the two
    // tables encrypt differently although both were given the same key text.
    EXPECT_NE(encrypt(first), encrypt(second));

    CamelliaRelease();
    CamelliaSetKey(second, "secret", 256);
    EXPECT_EQ(encrypt(first), encrypt(second));
}

TEST_F(CipherTest, CamelliaTextProcessesWholeBlocksInPlace) {
    struct Case {
        int32_t length;
        int32_t processed;
    };
    // A length is rounded up to whole blocks, so 1 gives 16 and 17 gives 32. A length of -1 means
    // measuring the text: 18 bytes, rounded up to 32.
    const Case cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {-1, 32}};
    CamelliaKeyTable table;
    CamelliaSetKey(table, "key", 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // For -1 the buffer holds a zero-terminated UTF-16 text of 9 characters (18 bytes).
        std::vector<uint8_t> buffer = RandomBytes(64, 3);
        // Random bytes could contain a zero character early on and end the text too soon. With
        // every zero replaced by 1, the pair written at offset 18 is the first terminator.
        std::replace(buffer.begin(), buffer.end(), uint8_t(0), uint8_t(1));
        buffer[18] = buffer[19] = 0;
        const std::vector<uint8_t> before = buffer;

        EXPECT_EQ(CamelliaEncryptText(table, buffer, c.length), c.processed);
        // Bytes behind the last processed block must stay as they were. For length 0 this compares
        // the whole buffer.
        EXPECT_TRUE(std::equal(buffer.begin() + c.processed, buffer.end(), before.begin() + c.processed));
        // Compares block by block, because a comparison of the whole range would miss a single
        // block left unencrypted.
        for (int32_t block = 0; block < c.processed; block += 16)
            EXPECT_NE(0, std::memcmp(buffer.data() + block, before.data() + block, 16));
        // Decryption gets the processed length rather than c.length: after encryption the
        // terminator at offset 18 is no longer there to measure by.
        EXPECT_EQ(CamelliaDecryptText(table, buffer, c.processed), c.processed);
        EXPECT_EQ(buffer, before);
    }
}

TEST_F(CipherTest, SetKeyTextHelpersRoundTrip) {
    std::vector<uint8_t> buffer = PaddedTextCopy(L"movie.avi");
    const std::vector<uint8_t> before = buffer;
    // The 9 characters take 18 bytes, which round up to 32. The padded copy holds 34 bytes, so the
    // whole blocks fit and the last two zero bytes stay outside them.
    EXPECT_EQ(CamelliaSetKeyEncryptText(buffer, "pass"), 32);
    EXPECT_NE(buffer, before);
    // With the cache empty, the decrypting call has to schedule "pass" itself and cannot lean on
    // the key set for encryption.
    CamelliaRelease();
    EXPECT_EQ(CamelliaSetKeyDecryptText(buffer, "pass", 32), 32);
    EXPECT_EQ(buffer, before);
}

TEST(CipherText, RoundUpToBlock) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
    for (const auto& [n, rounded] : cases) EXPECT_EQ(RoundUpToBlock(n), rounded) << n;
}

TEST(CipherText, PaddedTextCopyIsZeroPaddedUtf16Le) {
    struct Case {
        std::wstring text;
        size_t size;
        std::string prefixHex;
    };
    // The size is the text in UTF-16 rounded up to 16 bytes, plus 2 for a terminator: 8 characters
    // give 16 + 2 = 18, 9 give 32 + 2 = 34, and the empty text gives 0 + 2. The last text is one
    // character outside the 16-bit range and takes a surrogate pair, 4 bytes.
    const Case cases[] = {
        {L"", 2, ""},
        {L"abcdefgh", 18, "6100620063006400650066006700680000"},
        {L"movie.avi", 34, "6D006F007600690065002E006100760069000000"},
        {L"\u52d5\u753b", 18, "D5523B7500"},
        {L"\U0001D11E", 18, "34D81EDD0000"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> copy = PaddedTextCopy(c.text);
        ASSERT_EQ(copy.size(), c.size);
        const size_t textBytes = Utf16LeBytes(c.text).size();
        EXPECT_EQ(HexEncode(copy.data(), c.prefixHex.size() / 2), c.prefixHex);
        EXPECT_TRUE(std::all_of(copy.begin() + textBytes, copy.end(), [](uint8_t b) { return b == 0; }));
        // Passes the full size with its padding, so the reader has to stop at the first zero
        // character to give back the same text.
        EXPECT_EQ(TextFromUtf16Le(copy.data(), copy.size()), c.text);
    }
}

// Eric Young's ECB vectors: key, plaintext and ciphertext as big-endian hexadecimal.
struct BlowfishVector {
    const char* key;
    const char* plain;
    const char* cipher;
};
const BlowfishVector kBlowfishVectors[] = {
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
};

// The split-data bytes of a block whose halves are the two big-endian words of the vector.
std::vector<uint8_t> LittleEndianHalves(const char* hex) {
    std::vector<uint8_t> bytes = Bytes(hex);
    // Each half is reversed on its own: 0123456789ABCDEF becomes 67452301 EFCDAB89. Reversing all
    // eight bytes at once would also swap the halves.
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.end());
    return bytes;
}

TEST_F(CipherTest, BlowfishMatchesPublishedVectors) {
    for (const BlowfishVector& v : kBlowfishVectors) {
        SCOPED_TRACE(v.key);
        SplitDataKeys keys;
        // A key text cannot carry a zero byte. None of the six keys has one, so they can all take
        // this path.
        BlowfishSetKey(keys.blowfish, AsText(Bytes(v.key)));
        BlowfishRelease();

        const std::vector<uint8_t> plain = Bytes(v.plain);
        // Builds the halves from big-endian bytes: 0123456789ABCDEF gives left 0x01234567 and
        // right 0x89ABCDEF. The cast comes before the shift by 24 because a byte from 0x80 up,
        // promoted to int, would run into the sign bit.
        uint32_t left = uint32_t(plain[0]) << 24 | plain[1] << 16 | plain[2] << 8 | plain[3];
        uint32_t right = uint32_t(plain[4]) << 24 | plain[5] << 16 | plain[6] << 8 | plain[7];
        BlowfishEncryptBlock(keys.blowfish, left, right);
        // Two words of 8 digits and the terminating zero.
        char words[17];
        std::snprintf(words, sizeof words, "%08X%08X", left, right);
        EXPECT_STREQ(words, v.cipher);
        BlowfishDecryptBlock(keys.blowfish, left, right);
        std::snprintf(words, sizeof words, "%08X%08X", left, right);
        EXPECT_STREQ(words, v.plain);

        // Split data packs each half least significant byte first.
        std::vector<uint8_t> block = LittleEndianHalves(v.plain);
        int alternation = 0;
        EXPECT_EQ(EncryptBuffer(block.data(), 8, CipherKind::Blowfish, keys, alternation), 8);
        EXPECT_EQ(block, LittleEndianHalves(v.cipher));
        EXPECT_EQ(DecryptBuffer(block.data(), 8, CipherKind::Blowfish, keys, alternation), 8);
        EXPECT_EQ(block, LittleEndianHalves(v.plain));
    }
}

TEST_F(CipherTest, BlowfishEmptyKeyTextIsSingleZeroByte) {
    // The all-zero key of the published vectors equals a key of the single byte 0 taken cyclically.
    SplitDataKeys keys;
    BlowfishSetKey(keys.blowfish, "");
    std::vector<uint8_t> block(8, 0);
    int alternation = 0;
    EncryptBuffer(block.data(), 8, CipherKind::Blowfish, keys, alternation);
    EXPECT_EQ(block, LittleEndianHalves("4EF997456198DD78"));
}

TEST_F(CipherTest, BlowfishCacheSkipsSameKeyTextUntilReleased) {
    BlowfishKeyTable first, second;
    BlowfishSetKey(first, "secret");
    BlowfishSetKey(second, "secret");
    auto encrypt = [](const BlowfishKeyTable& table) {
        uint32_t left = 1, right = 2;
        BlowfishEncryptBlock(table, left, right);
        return std::pair(left, right);
    };
    // As with Camellia, the second table was skipped because the cache held "secret", so it has no
    // schedule for that key yet.
    EXPECT_NE(encrypt(first), encrypt(second));
    BlowfishRelease();
    BlowfishSetKey(second, "secret");
    EXPECT_EQ(encrypt(first), encrypt(second));
}

class SplitDataTest : public CipherTest {
protected:
    // Prepares both ciphers from one key text, then empties the caches. The release drops only the
    // cached texts: the schedules stay usable in keys, and the 256-bit Camellia length stays in
    // force.
    void SetUp() override {
        CipherTest::SetUp();
        CamelliaSetKey(keys.camellia, "data key", 256);
        BlowfishSetKey(keys.blowfish, "data key");
        ReleaseAll();
    }
    SplitDataKeys keys;
};

TEST_F(SplitDataTest, ProcessesWholeUnitsOfTheKind) {
    struct Case {
        CipherKind kind;
        int32_t length;
        int32_t processed;
    };
    // The units are 16 bytes for Camellia, 8 for Blowfish and 1024 for Auto, and a length is
    // rounded up to whole units: Auto turns 1025 into 2048. Zero or negative lengths and a kind
    // outside the enumeration process nothing and return 0.
    const Case cases[] = {
        {CipherKind::Camellia, 1000, 1008}, {CipherKind::Camellia, 16, 16}, {CipherKind::Blowfish, 1000, 1000},
        {CipherKind::Blowfish, 1, 8},       {CipherKind::Auto, 1, 1024},    {CipherKind::Auto, 1025, 2048},
        {CipherKind::Camellia, 0, 0},       {CipherKind::Auto, -5, 0},      {static_cast<CipherKind>(3), 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.length);
        // Rounding up writes past the given length, so the buffer must cover the rounded size. The
        // largest here is 2048, which leaves a tail to check for stray writes.
        std::vector<uint8_t> buffer = RandomBytes(4096, 4);
        const std::vector<uint8_t> before = buffer;
        int alternation = 0;
        EXPECT_EQ(EncryptBuffer(buffer.data(), c.length, c.kind, keys, alternation), c.processed);
        EXPECT_TRUE(std::equal(buffer.begin() + c.processed, buffer.end(), before.begin() + c.processed));
        // Exactly one side may be true. If something was processed, the range must have changed;
        // if nothing was, the empty range compares equal.
        EXPECT_NE(c.processed > 0, std::equal(buffer.begin(), buffer.begin() + c.processed, before.begin()));

        alternation = 0;
        EXPECT_EQ(DecryptBuffer(buffer.data(), c.processed, c.kind, keys, alternation), c.processed);
        EXPECT_EQ(buffer, before);
    }
}

TEST_F(SplitDataTest, AutoAlternatesByFirstPlainByteOfEachChunk) {
    std::vector<uint8_t> plain = RandomBytes(2048, 5);
    // An odd first byte sends the second chunk to Blowfish. The first chunk is Camellia because
    // the alternation starts at 0.
    plain[0] = 0x01;

    std::vector<uint8_t> expected = plain;
    int unused = 0;
    EncryptBuffer(expected.data(), 1024, CipherKind::Camellia, keys, unused);
    EncryptBuffer(expected.data() + 1024, 1024, CipherKind::Blowfish, keys, unused);

    std::vector<uint8_t> buffer = plain;
    int alternation = 0;
    EXPECT_EQ(EncryptBuffer(buffer.data(), 2048, CipherKind::Auto, keys, alternation), 2048);
    EXPECT_EQ(buffer, expected);
    // The value left behind is the low bit of the last chunk's first plain byte, ready to choose
    // the cipher of a chunk in a later call.
    EXPECT_EQ(alternation, plain[1024] & 1);

    alternation = 0;
    // Decryption has to take the choosing byte from the recovered plain data. Taken from the
    // ciphertext, it could pick the wrong cipher for the second chunk.
    EXPECT_EQ(DecryptBuffer(buffer.data(), 2048, CipherKind::Auto, keys, alternation), 2048);
    EXPECT_EQ(buffer, plain);
    EXPECT_EQ(alternation, plain[1024] & 1);
}

TEST_F(SplitDataTest, AlternationCarriesAcrossCalls) {
    const std::vector<uint8_t> plain = RandomBytes(8192, 6);
    std::vector<uint8_t> whole = plain, pieces = plain;
    int wholeState = 0, pieceState = 0;
    EncryptBuffer(whole.data(), 8192, CipherKind::Auto, keys, wholeState);
    // The step must be a multiple of 1024: a shorter piece would be rounded up to a full chunk and
    // run into the next one. pieceState lives outside the loop, so each call goes on where the
    // last one ended.
    for (size_t offset = 0; offset < pieces.size(); offset += 1024)
        EncryptBuffer(pieces.data() + offset, 1024, CipherKind::Auto, keys, pieceState);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(pieceState, wholeState);

    int state = 0;
    // Decrypts in steps of two chunks although the data was encrypted in steps of one, so the cut
    // between calls must not matter.
    for (size_t offset = 0; offset < pieces.size(); offset += 2048)
        DecryptBuffer(pieces.data() + offset, 2048, CipherKind::Auto, keys, state);
    EXPECT_EQ(pieces, plain);
}

// Known answers made with OpenSSL's command-line tool, not with this module, so that a fault shared
// by encryption and decryption cannot pass. Key text "data key": Camellia-256 takes it zero-padded
// to 32 bytes; Blowfish cycles it, which for 8 bytes is the 16-byte key "data keydata key" (the
// tool takes 16 bytes); split data stores each Blowfish half least significant byte first, hence
// the 4-byte swaps around the tool:
//   K=$(printf 'data key' | xxd -p); B=$(printf 'data keydata key' | xxd -p)
//   swap() { perl -0777 -pe 's/(.)(.)(.)(.)/$4$3$2$1/gs'; }
//   printf '%s' "$PLAIN" | openssl enc -camellia-256-ecb -nopad -K $K
//   printf '%s' "$PLAIN" | swap | openssl enc -bf-ecb -nopad -provider legacy -provider default -K $B | swap
const char kKnownPlain[] = "Split data of a piece: three blocks of 16 bytes.";

// HexEncode writes capitals, so expected digests are given in capitals, unlike the output of
// sha256sum.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return HexEncode(digest, length);
}

TEST_F(SplitDataTest, MatchesAnIndependentToolsKnownAnswers) {
    struct Case {
        CipherKind kind;
        const char* cipher;
    };
    const Case cases[] = {
        {CipherKind::Camellia,
         "D91C371A9762BCD506CB7708D423E2470000730A2CF82870147648B7D66F47E4"
         "0CBD8D78CAEE9D961CC650B20BB40842"},
        {CipherKind::Blowfish,
         "556EE75349727BB02956F35CA7B3AFF6E2860E5C90CBA51610848066CEBAEE8A"
         "697810C7EB470CA0F4A0E805F0D1CFD3"},
    };
    // The explicit end leaves out the terminating zero of the literal. The 48 bytes are three
    // Camellia blocks or six Blowfish blocks.
    const std::vector<uint8_t> plain(kKnownPlain, kKnownPlain + 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        std::vector<uint8_t> buffer = plain;
        int alternation = 0;
        ASSERT_EQ(EncryptBuffer(buffer.data(), 48, c.kind, keys, alternation), 48);
        EXPECT_EQ(HexEncode(buffer), c.cipher);
        // Decrypts the tool's ciphertext rather than the buffer just encrypted, so each direction
        // is checked on its own.
        buffer = Bytes(c.cipher);
        ASSERT_EQ(DecryptBuffer(buffer.data(), 48, c.kind, keys, alternation), 48);
        EXPECT_EQ(buffer, plain);
    }
}

// Auto over three chunks: the first is Camellia; each next one follows the first plain byte of the
// one before (0: Camellia, 1: Blowfish). The data, b[i] = (7i + i / 1024) mod 256, starts its chunks
// with 0, 1 and 2, so the chunks are Camellia, Camellia, Blowfish:
//   perl -e 'print pack "C*", map { ($_ * 7 + int($_ / 1024)) & 255 } 0..3071' > plain
//   (head -c 2048 plain | openssl enc -camellia-256-ecb -nopad -K $K;
//    tail -c 1024 plain | swap | openssl enc -bf-ecb -nopad -provider legacy -provider default -K $B | swap
//   ) | sha256sum
TEST_F(SplitDataTest, AutoMatchesAnIndependentToolsKnownAnswer) {
    std::vector<uint8_t> plain(3072);
    // 7 * 1024 is a multiple of 256, so every chunk runs through the same values, shifted by its
    // chunk number.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + i / 1024);
    std::vector<uint8_t> buffer = plain;
    int alternation = 0;
    ASSERT_EQ(EncryptBuffer(buffer.data(), 3072, CipherKind::Auto, keys, alternation), 3072);
    EXPECT_EQ(Sha256Hex(buffer), "3F40630EE6F6FC522AD55F315FC5B70A6A46BCC3B15E0E7240BB57FD86762463");
    alternation = 0;
    ASSERT_EQ(DecryptBuffer(buffer.data(), 3072, CipherKind::Auto, keys, alternation), 3072);
    EXPECT_EQ(buffer, plain);
}

TEST(CipherHex, EncodeAndDecode) {
    EXPECT_EQ(HexEncode(std::vector<uint8_t>{0x0a, 0xff}), "0AFF");
    EXPECT_EQ(HexEncode(std::vector<uint8_t>{}), "");

    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Characters are taken in pairs, and an odd one at the end is dropped. Each pair is read as a
    // number with optional blank or sign: " F" gives 0F, "-1" wraps to FF, and "1G" stops at the G
    // and gives 01. A pair without a usable digit gives 00, not an error.
    const Case cases[] = {
        {"0AFF", {0x0a, 0xff}}, {"0aff", {0x0a, 0xff}}, {"0AFF1", {0x0a, 0xff}}, {"", {}},
        {" F+1", {0x0f, 0x01}}, {"-1", {0xff}},         {"G11G", {0x00, 0x01}},  {"0x", {0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexDecode(std::string_view(c.text)), c.bytes) << c.text;
        const std::string narrow = c.text;
        EXPECT_EQ(HexDecode(std::wstring(narrow.begin(), narrow.end())), c.bytes) << c.text;
    }
}

TEST(CipherHex, ParseLeadingHex32) {
    // The value is cut off at 32 bits, so 100000000 gives 0xffffffff, while a minus sign wraps
    // around. Reading stops at the first character that is no digit. Text without digits gives 0,
    // which a caller cannot tell from a real zero.
    const std::pair<const wchar_t*, uint32_t> cases[] = {
        {L"0000abcd", 0xabcd},
        {L"FFFFFFFF", 0xffffffff},
        {L"100000000", 0xffffffff},
        {L"  1f", 0x1f},
        {L"-1", 0xffffffff},
        {L"0x1A", 0x1a},
        {L"12zz", 0x12},
        {L"zz", 0},
        {L"", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingHex32(text), value) << text;
}

}  // namespace
}  // namespace quendra

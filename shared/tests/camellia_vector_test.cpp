/*
 * Checks the Camellia boxes, key schedule and vector paths against independent references. Plain
 * field arithmetic first rebuilds the s1 table and solves the affine maps that carry a box through
 * AES's inversion; the next test combines those maps into all four boxes. The schedule is then
 * compared with the RFC 3713 vectors and OpenSSL. Last, a parameterised fixture selects one
 * processor path at a time and runs whole buffers through EncryptBuffer and DecryptBuffer, with
 * the table path as reference. The path in use is process-wide state, so the fixture and OnTable
 * both put back what they found.
 */
#include <gtest/gtest.h>
#include <openssl/camellia.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shared/camellia_sbox.h"
#include "shared/camellia_schedule.h"
#include "shared/camellia_vector.h"
#include "shared/cipher.h"
#include "shared/tests/rfc3713_vectors.h"

namespace quendra {
namespace {

using camellia::AffineMap;

std::uint8_t Rotl(std::uint8_t v, int n) {
    // The masks keep both shift counts in 0..7. For n = 0 both shifts are 0 and the byte comes
    // back unchanged; Rotl(0x81, 1) gives 0x03.
    n &= 7;
    return std::uint8_t(v << n | v >> ((8 - n) & 7));
}

// The four boxes of RFC 3713 from the table of s1.
std::uint8_t Sbox(int box, std::uint8_t x) {
    // Boxes 2 and 3 rotate what s1 gives, while box 4 rotates the input before the lookup: for x =
    // 0x80 it reads entry 0x01. Any other number falls through to s1 itself.
    switch (box) {
        case 2:
            return Rotl(camellia::kSbox1[x], 1);
        case 3:
            return Rotl(camellia::kSbox1[x], 7);
        case 4:
            return camellia::kSbox1[Rotl(x, 1)];
    }
    return camellia::kSbox1[x];
}

std::uint8_t Apply(const AffineMap& map, std::uint8_t x) {
    // An affine map over bits: the constant, xored with the column of each input bit that is set.
    // Input 0 therefore gives the constant alone, which FitAffine relies on.
    std::uint8_t y = map.constant;
    for (int j = 0; j < 8; ++j)
        if (x >> j & 1) y ^= map.columns[j];
    return y;
}

// GF(2^8) with AES's polynomial x^8 + x^4 + x^3 + x + 1.
std::uint8_t AesMultiply(std::uint8_t a, std::uint8_t b) {
    // Shift-and-add: r collects a times each set bit of b. When doubling pushes a bit out of the
    // byte, the cast drops it and 0x1b puts back its remainder, so 0x80 times 2 is 0x1b.
    std::uint8_t r = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) r ^= a;
        a = std::uint8_t(a << 1 ^ (a & 0x80 ? 0x1b : 0));
    }
    return r;
}

std::uint8_t AesInverse(std::uint8_t a) {
    // Zero has no inverse, but AES maps it to zero, and both the SubBytes form and the table
    // comparison need that. For other inputs the search succeeds, since each nonzero field element
    // has an inverse.
    if (a == 0) return 0;
    for (int b = 1; b < 256; ++b)
        if (AesMultiply(a, std::uint8_t(b)) == 1) return std::uint8_t(b);
    return 0;
}

std::uint8_t AesSubBytes(std::uint8_t a) {
    const std::uint8_t v = AesInverse(a);
    // AES's own affine step after the inversion. Input 0 gives 0x63; input 1 gives 0x1f ^ 0x63 =
    // 0x7c.
    return std::uint8_t(v ^ Rotl(v, 1) ^ Rotl(v, 2) ^ Rotl(v, 3) ^ Rotl(v, 4) ^ 0x63);
}

// The field of Camellia's definition: GF(2^4) by x^4 + x + 1, GF(2^8) over it by y^2 + y + 9; a byte
// is its low nibble + its high nibble * y.
std::uint8_t NibbleMultiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t r = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) r ^= a;
        a = std::uint8_t(a << 1);
        // Reduces by x^4 + x + 1 as soon as bit 4 appears, which keeps a below 16 for the next
        // doubling. Both arguments must be nibbles; 8 times 2 becomes 0x10 ^ 0x13 = 3.
        if (a & 0x10) a ^= 0x13;
    }
    return r;
}

std::uint8_t CamelliaFieldMultiply(std::uint8_t a, std::uint8_t b) {
    const std::uint8_t a0 = a & 15, a1 = a >> 4, b0 = b & 15, b1 = b >> 4;
    // t is the coefficient of y^2. Since y^2 = y + 9 in this field, t goes into the high nibble as
    // it is and into the low nibble times 9: 0x10 times 0x10 has t = 1 and gives 0x19.
    const std::uint8_t t = NibbleMultiply(a1, b1);
    const std::uint8_t c0 = NibbleMultiply(a0, b0) ^ NibbleMultiply(t, 9);
    const std::uint8_t c1 = NibbleMultiply(a0, b1) ^ NibbleMultiply(a1, b0) ^ t;
    return std::uint8_t(c1 << 4 | c0);
}

std::uint8_t CamelliaFieldInverse(std::uint8_t a) {
    // Same convention as AesInverse: zero maps to zero. The isomorphism used below also takes 0 to
    // 0, so the two inversions agree there too.
    if (a == 0) return 0;
    for (int b = 1; b < 256; ++b)
        if (CamelliaFieldMultiply(a, std::uint8_t(b)) == 1) return std::uint8_t(b);
    return 0;
}

// Bits a1..a8 of the definition are the byte's bits from the most significant one down.
std::uint8_t BitMap(std::uint8_t x, const int (&terms)[8][3]) {
    // Row i yields output bit 7 - i as the xor of the input bits it lists. Terms count from 1 at
    // the most significant bit, and 0 marks an unused place. With kF, input 0x04 is term 6, found
    // in the first and last rows, so the result is 0x81.
    std::uint8_t y = 0;
    for (int i = 0; i < 8; ++i) {
        int bit = 0;
        for (int term : terms[i])
            if (term != 0) bit ^= x >> (8 - term) & 1;
        y |= std::uint8_t(bit << (7 - i));
    }
    return y;
}

// The linear parts of f and h; rows with two terms are filled up with 0. The constants 0xc5 and
// 0x6e are not in these tables, so callers xor them separately.
constexpr int kF[8][3] = {{6, 2}, {7, 1}, {8, 5, 3}, {8, 3}, {7, 4}, {5, 2}, {8, 1}, {6, 4}};
constexpr int kH[8][3] = {{5, 6, 2}, {6, 2}, {7, 4}, {8, 2}, {7, 3}, {8, 1}, {5, 1}, {6, 3}};

// The affine map y(u) from all 256 pairs: the columns from the inputs that are single bits, then
// every pair must agree. Returns false for pairs that no affine map gives.
bool FitAffine(const std::uint8_t (&input)[256], const std::uint8_t (&output)[256], AffineMap& map) {
    std::uint8_t at[256];
    bool seen[256] = {};
    for (int x = 0; x < 256; ++x) {
        // The inputs must be a permutation of all byte values. A repeated one is refused here,
        // before map is written; without repeats, 256 inputs fill all of at.
        if (seen[input[x]]) return false;
        seen[input[x]] = true;
        at[input[x]] = output[x];
    }
    map.constant = at[0];
    // An input with the single bit j gives constant ^ column j, so xoring at[0] out leaves the
    // column. Nine entries fix the whole map, and the loop after this tests it against all 256
    // pairs.
    for (int j = 0; j < 8; ++j) map.columns[j] = at[1 << j] ^ at[0];
    for (int x = 0; x < 256; ++x)
        if (Apply(map, input[x]) != output[x]) return false;
    return true;
}

void ExpectSameMap(const AffineMap& a, const AffineMap& b) {
    EXPECT_EQ(std::memcmp(a.columns, b.columns, 8), 0);
    EXPECT_EQ(a.constant, b.constant);
}

// The order matters: the table is first proved against the definition, and only then used to solve
// the two output maps.
TEST(CamelliaBoxes, TableIsTheInversionOfTheDefinitionAndTheMapsAreSolvedFromIt) {
    // The table is Camellia's inversion between f (after 0xc5) and h (before 0x6e).
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t inner = CamelliaFieldInverse(BitMap(std::uint8_t(x ^ 0xc5), kF));
        ASSERT_EQ(camellia::kSbox1[x], BitMap(inner, kH) ^ 0x6e) << x;
    }

    // The isomorphism onto AES's field: a generator's powers onto an element's powers; the first
    // that is additive, as the kernels' constants were made.
    std::uint8_t generator = 2;
    // Multiplies each candidate by itself until the power returns to 1. Order 255 means the powers
    // reach all nonzero bytes. Starting at 2 matters, as powers of 0 would not reach 1. Values 2
    // to 15 have no y part and stay among the 15 nonzero nibbles, so they cannot pass.
    for (;; ++generator) {
        int order = 1;
        for (std::uint8_t p = generator; p != 1; p = CamelliaFieldMultiply(p, generator)) ++order;
        if (order == 255) break;
    }
    std::uint8_t field[256] = {};
    bool found = false;
    // Sends power k of the generator to power k of image, which preserves multiplication by
    // construction. An image whose powers repeat before 255 steps is no generator of AES's field
    // and is passed over.
    for (int image = 2; image < 256 && !found; ++image) {
        std::uint8_t from = 1, to = 1;
        bool hit[256] = {};
        bool bijective = true;
        for (int k = 0; k < 255; ++k) {
            if (hit[to]) bijective = false;
            hit[to] = true;
            field[from] = to;
            from = CamelliaFieldMultiply(from, generator);
            to = AesMultiply(to, std::uint8_t(image));
        }
        // Powers do not reach 0, so its entry is set by hand.
        field[0] = 0;
        if (!bijective) continue;
        found = true;
        // Checking sums with single bits is enough: any byte is a sum of single bits, so
        // additivity for all pairs follows step by step.
        for (int a = 0; a < 256 && found; ++a)
            for (int j = 0; j < 8; ++j)
                if (field[a ^ (1 << j)] != (field[a] ^ field[1 << j])) found = false;
    }
    // Eight isomorphisms exist between two fields of 256 elements, and each leads to different
    // maps. Changing the search order of generator or image would select another one, and the
    // comparisons with the constants below would fail.
    ASSERT_TRUE(found);

    // The stages of one box for each input: into is the value carried into AES's field, subBytes
    // and inverse are what the two kinds of kernel get from it, and s1 is the result both must
    // reach.
    std::uint8_t x[256], into[256], subBytes[256], inverse[256], s1[256];
    for (int v = 0; v < 256; ++v) {
        x[v] = std::uint8_t(v);
        into[v] = field[BitMap(std::uint8_t(v ^ 0xc5), kF)];
        subBytes[v] = AesSubBytes(into[v]);
        inverse[v] = AesInverse(into[v]);
        s1[v] = camellia::kSbox1[v];
    }
    AffineMap solved{};
    ASSERT_TRUE(FitAffine(x, into, solved));
    ExpectSameMap(solved, camellia::kIntoAesField);
    ASSERT_TRUE(FitAffine(subBytes, s1, solved));
    ExpectSameMap(solved, camellia::kFromSubBytes);
    ASSERT_TRUE(FitAffine(inverse, s1, solved));
    ExpectSameMap(solved, camellia::kFromInverse);
}

// The boxes as the kernels compute them from the constants, for all 256 inputs of each.
TEST(CamelliaBoxes, KernelFormsGiveEveryBox) {
    // One box as an input map and two alternative output maps: fromSubBytes also undoes the affine
    // step of SubBytes, while fromInverse follows a bare inversion.
    struct Form {
        AffineMap into, fromSubBytes, fromInverse;
    };
    // Indexed by box - 1. Boxes 2 and 3 differ from box 1 in the output maps and box 4 in the
    // input map, matching Sbox.
    constexpr Form forms[4] = {
        {camellia::kIntoAesField, camellia::kFromSubBytes, camellia::kFromInverse},
        {camellia::kIntoAesField, camellia::RotatedOutput(camellia::kFromSubBytes, 1),
         camellia::RotatedOutput(camellia::kFromInverse, 1)},
        {camellia::kIntoAesField, camellia::RotatedOutput(camellia::kFromSubBytes, 7),
         camellia::RotatedOutput(camellia::kFromInverse, 7)},
        {camellia::RotatedInput(camellia::kIntoAesField, 1), camellia::kFromSubBytes, camellia::kFromInverse},
    };
    // For each box, the input map and then the output map, as lookup tables for the low and high
    // nibble.
    constexpr camellia::NibbleTables nibbles[4][2] = {
        {camellia::NibblesOf(forms[0].into), camellia::NibblesOf(forms[0].fromSubBytes)},
        {camellia::NibblesOf(forms[1].into), camellia::NibblesOf(forms[1].fromSubBytes)},
        {camellia::NibblesOf(forms[2].into), camellia::NibblesOf(forms[2].fromSubBytes)},
        {camellia::NibblesOf(forms[3].into), camellia::NibblesOf(forms[3].fromSubBytes)},
    };
    // The same pairs as bit matrices, here with fromInverse. A matrix holds the linear part, so
    // the constants are passed beside it below.
    constexpr std::uint64_t matrices[4][2] = {
        {camellia::AffineMatrixOf(forms[0].into), camellia::AffineMatrixOf(forms[0].fromInverse)},
        {camellia::AffineMatrixOf(forms[1].into), camellia::AffineMatrixOf(forms[1].fromInverse)},
        {camellia::AffineMatrixOf(forms[2].into), camellia::AffineMatrixOf(forms[2].fromInverse)},
        {camellia::AffineMatrixOf(forms[3].into), camellia::AffineMatrixOf(forms[3].fromInverse)},
    };
    // A map over xor can be split by nibble: the two halves are looked up apart and xored. Nothing
    // is added afterwards, so the map's constant must already be in the tables.
    auto lookup = [](const camellia::NibbleTables& t, std::uint8_t v) {
        return std::uint8_t(t.low[v & 15] ^ t.high[v >> 4]);
    };
    // GF2P8AFFINEQB: bit i of the result is the parity of the input under byte 7 - i.
    auto affine = [](std::uint64_t m, std::uint8_t v, std::uint8_t constant) {
        std::uint8_t y = 0;
        for (int i = 0; i < 8; ++i) {
            // The row for result bit 0 is the top byte of m, and the row for bit 7 is the lowest.
            const std::uint8_t row = std::uint8_t(m >> (8 * (7 - i)));
            y |= std::uint8_t((__builtin_popcount(row & v) & 1) << i);
        }
        return std::uint8_t(y ^ constant);
    };
    for (int box = 1; box <= 4; ++box) {
        const Form& f = forms[box - 1];
        for (int v = 0; v < 256; ++v) {
            // The expected value comes from the table and rotations alone, so it shares no map
            // with the two forms it is compared with.
            const std::uint8_t want = Sbox(box, std::uint8_t(v));
            const std::uint8_t viaAes =
                lookup(nibbles[box - 1][1], AesSubBytes(lookup(nibbles[box - 1][0], std::uint8_t(v))));
            const std::uint8_t viaGfni = affine(
                matrices[box - 1][1], AesInverse(affine(matrices[box - 1][0], std::uint8_t(v), f.into.constant)),
                f.fromInverse.constant);
            ASSERT_EQ(viaAes, want) << "box " << box << " input " << v;
            ASSERT_EQ(viaGfni, want) << "box " << box << " input " << v;
        }
    }
}

std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed) {
    // The standard fixes the output sequence of mt19937, so a seed named in a failure message
    // gives the same bytes again anywhere.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& b : bytes) b = std::uint8_t(random());
    return bytes;
}

TEST(CamelliaSchedule, LayoutMatchesOpenSslForEveryKeyLength) {
    // RFC 3713's vectors, and random keys and blocks.
    for (const rfc3713::Vector& v : rfc3713::kVectors) {
        camellia::Schedule schedule;
        camellia::ScheduleKey(schedule, HexDecode(std::string_view(v.key)).data(), v.bits);
        std::vector<std::uint8_t> block = HexDecode(std::string_view(rfc3713::kPlain));
        camellia::ScalarBlock(schedule.encrypt, block.data());
        EXPECT_EQ(HexEncode(block), v.cipher) << v.bits;
        // Runs on the block just encrypted, so it must bring back the plain text of the vector.
        camellia::ScalarBlock(schedule.decrypt, block.data());
        EXPECT_EQ(HexEncode(block), rfc3713::kPlain) << v.bits;
    }
    for (int bits : {128, 192, 256}) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            // Keys are 32 bytes long for all three sizes, of which a shorter key length uses the
            // first 16 or 24. Adding bits to the seed changes the key between the sizes.
            const std::vector<std::uint8_t> key = RandomBytes(32, seed * 7 + std::uint32_t(bits));
            const std::vector<std::uint8_t> plain = RandomBytes(16, seed);
            camellia::Schedule schedule;
            camellia::ScheduleKey(schedule, key.data(), bits);
            CAMELLIA_KEY reference;
            Camellia_set_key(key.data(), bits, &reference);
            std::uint8_t want[16], got[16];
            Camellia_encrypt(plain.data(), want, &reference);
            // ScalarBlock works in place, so the plain block is copied and kept for the comparison
            // after decryption.
            std::memcpy(got, plain.data(), 16);
            camellia::ScalarBlock(schedule.encrypt, got);
            ASSERT_EQ(std::memcmp(got, want, 16), 0) << bits << " " << seed;
            camellia::ScalarBlock(schedule.decrypt, got);
            ASSERT_EQ(std::memcmp(got, plain.data(), 16), 0) << bits << " " << seed;
        }
    }
}

// Each test leaves the widest path in use again.
class CamelliaPaths : public ::testing::TestWithParam<CamelliaPath> {
protected:
    void SetUp() override {
        // Must be read before UseCamelliaPath changes it, because TearDown restores this value.
        widest_ = CamelliaPathInUse();
        CamelliaRelease();
        BlowfishRelease();
        // A skip in SetUp leaves out the test body, but TearDown still runs, so the earlier path
        // comes back in that case as well.
        if (!UseCamelliaPath(GetParam()))
            GTEST_SKIP() << "this processor has no " << CamelliaPathName(GetParam()) << " path";
    }
    void TearDown() override {
        UseCamelliaPath(widest_);
        CamelliaRelease();
        BlowfishRelease();
    }
    CamelliaPath widest_ = CamelliaPath::Table;
};

// The split-data cipher on OpenSSL's per-block code, as the reference.
std::vector<std::uint8_t> OnTable(std::vector<std::uint8_t> data, int32_t length, CipherKind kind, int bits,
                                  const std::string& keyText, bool encrypt) {
    // The caller's path is put back before returning, so a test can ask for a reference in the
    // middle of its own work. data is a copy, and the caller's buffer stays as it was.
    const CamelliaPath path = CamelliaPathInUse();
    UseCamelliaPath(CamelliaPath::Table);
    SplitDataKeys keys;
    // Keys are released and set here as well, so call this before the caller sets its own keys or
    // after their last use, as the split-data test does.
    CamelliaRelease();
    BlowfishRelease();
    CamelliaSetKey(keys.camellia, keyText, bits);
    BlowfishSetKey(keys.blowfish, keyText);
    int alternation = 0;
    if (encrypt)
        EncryptBuffer(data.data(), length, kind, keys, alternation);
    else
        DecryptBuffer(data.data(), length, kind, keys, alternation);
    CamelliaRelease();
    BlowfishRelease();
    UseCamelliaPath(path);
    return data;
}

// The published vectors through every group width of the path and the per-block rest.
TEST_P(CamelliaPaths, RfcVectorsGiveThePublishedCiphertexts) {
    // 115 blocks: one group each of 64, 32 and 16 with 3 left over. Taken by 32 alone they make 3
    // groups and 19 blocks, by 16 alone 7 groups and 3.
    constexpr int kBlocks = 64 + 32 + 16 + 3;
    for (const rfc3713::Vector& v : rfc3713::kVectors) {
        SCOPED_TRACE(v.bits);
        // A key with zero bytes cannot be a key text: the key length comes from one, the key is
        // scheduled into both halves of the table directly.
        SplitDataKeys keys;
        CamelliaSetKey(keys.camellia, "length", v.bits);
        const std::vector<std::uint8_t> key = HexDecode(std::string_view(v.key));
        // Replaces both schedules made from the text. They must hold the same key, or blocks
        // handled through one would not match blocks handled through the other.
        Camellia_set_key(key.data(), v.bits, &keys.camellia.key);
        camellia::ScheduleKey(keys.camellia.vector, key.data(), v.bits);
        std::vector<std::uint8_t> data, cipher;
        // The same block is repeated, and its ciphertext with it, as the blocks are not chained.
        // Whether blocks keep their order is left to the random buffers of the next test.
        for (int i = 0; i < kBlocks; ++i) {
            const std::vector<std::uint8_t> p = HexDecode(std::string_view(rfc3713::kPlain));
            const std::vector<std::uint8_t> c = HexDecode(std::string_view(v.cipher));
            data.insert(data.end(), p.begin(), p.end());
            cipher.insert(cipher.end(), c.begin(), c.end());
        }
        const std::vector<std::uint8_t> plain = data;
        int alternation = 0;
        ASSERT_EQ(EncryptBuffer(data.data(), kBlocks * 16, CipherKind::Camellia, keys, alternation), kBlocks * 16);
        EXPECT_EQ(data, cipher);
        DecryptBuffer(data.data(), kBlocks * 16, CipherKind::Camellia, keys, alternation);
        EXPECT_EQ(data, plain);
        CamelliaRelease();
    }
}

TEST_P(CamelliaPaths, SplitDataIsByteIdenticalWithOpenSsl) {
    const std::string keyText = "パスワード-0123456789abcdefghijklmnopqrstuvwxyz";
    // Every block count up to three of the widest groups and one past, and a long buffer with
    // every group width in its rest; odd byte lengths inside each.
    std::vector<int32_t> lengths;
    // 193 is 3 * 64 + 1. Every third count loses 5 bytes, so 1 block becomes 11 bytes and 4 blocks
    // become 59; count 0 stays an empty buffer.
    for (int32_t blocks = 0; blocks <= 193; ++blocks) lengths.push_back(blocks * 16 - (blocks % 3 == 1 ? 5 : 0));
    // 1343 blocks, or 21488 bytes: twenty groups of 64, then 32, 16 and 15 single blocks.
    lengths.push_back((64 * 20 + 32 + 16 + 15) * 16);
    for (int bits : {128, 192, 256}) {
        for (CipherKind kind : {CipherKind::Camellia, CipherKind::Auto}) {
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                const int32_t length = lengths[i];
                SCOPED_TRACE(testing::Message() << bits << " bits, kind " << int(kind) << ", length " << length);
                const std::int64_t unit = kind == CipherKind::Auto ? kAutoChunk : kCamelliaBlock;
                // Rounds up to whole units, because the cipher works on whole units even when
                // length ends inside one. With a unit of 16, length 11 gets 16 bytes; length 0
                // also gets one unit, so the buffer is not empty.
                const std::size_t size = std::size_t((std::max<int32_t>(length, 1) + unit - 1) / unit * unit);
                const std::vector<std::uint8_t> plain = RandomBytes(size, std::uint32_t(i * 31 + bits));
                const std::vector<std::uint8_t> cipher = OnTable(plain, length, kind, bits, keyText, true);

                SplitDataKeys keys;
                CamelliaSetKey(keys.camellia, keyText, bits);
                BlowfishSetKey(keys.blowfish, keyText);
                std::vector<std::uint8_t> data = plain;
                int alternation = 0;
                EncryptBuffer(data.data(), length, kind, keys, alternation);
                // Compares the whole buffer. The bytes past length are random rather than zero, so
                // a path that treats them differently from the reference shows up here.
                ASSERT_EQ(data, cipher);
                // Decryption of any bytes, also those that were never a ciphertext.
                alternation = 0;
                // Starts from alternation 0 again, as the encryption did; a different start would
                // not undo it.
                DecryptBuffer(data.data(), length, kind, keys, alternation);
                ASSERT_EQ(data, plain);
                std::vector<std::uint8_t> noise = plain;
                alternation = 0;
                DecryptBuffer(noise.data(), length, kind, keys, alternation);
                ASSERT_EQ(noise, OnTable(plain, length, kind, bits, keyText, false));
                // A failed ASSERT leaves the test before these calls, and TearDown then does the
                // releasing.
                CamelliaRelease();
                BlowfishRelease();
            }
        }
    }
}

// The table path is left out because OnTable uses it as the reference. Paths the processor lacks
// are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(EveryPath, CamelliaPaths,
                         ::testing::Values(CamelliaPath::Avx, CamelliaPath::Avx2, CamelliaPath::Vaes,
                                           CamelliaPath::Avx512),
                         [](const ::testing::TestParamInfo<CamelliaPath>& info) {
                             std::string name;
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // other characters are dropped; the names must still differ
                             // afterwards. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (const char* c = CamelliaPathName(info.param); *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
}  // namespace quendra

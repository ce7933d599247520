#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shared/crc32_zeros.h"
#ifdef QUENDRA_CRC32_PCLMUL
#include "shared/cpu_features.h"
#include "shared/crc32_pclmul.h"
#endif
#include "shared/par2_packets.h"

namespace quendra {
namespace {

TEST(Crc32OverZeros, MatchesTheCrcOfTheZeroBytesThemselves) {
    const std::vector<uint8_t> zeros(300000, 0);
    const uint8_t text[] = "123456789";
    const uint32_t start = Crc32(0, text, 9);
    ASSERT_EQ(start, 0xCBF43926u) << "the check value of CRC-32";
    for (const uint32_t crc : {0u, start, 0xFFFFFFFFu}) {
        for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{8}, size_t{255}, size_t{4096},
                                   size_t{65537}, zeros.size()}) {
            EXPECT_EQ(Crc32OverZeros(crc, count), Crc32(crc, zeros.data(), count)) << crc << " over " << count;
        }
    }
}

// Stretches hashed apart (as the coding's parts are, on different threads) join into the CRC of the whole.
TEST(Crc32Join, GivesTheCrcOfBothStretches) {
    std::vector<uint8_t> bytes(300001);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const uint32_t whole = Crc32(0, bytes.data(), bytes.size());
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{262144}, bytes.size() - 1, bytes.size()}) {
        const uint32_t first = Crc32(0, bytes.data(), cut);
        const uint32_t second = Crc32(0, bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(Crc32Join(first, second, bytes.size() - cut), whole) << "cut at " << cut;
    }
    // Joined part by part and carried over zero bytes, as a file's last slice is.
    uint32_t joined = 0;
    for (size_t at = 0; at < bytes.size(); at += 65536) {
        const size_t length = std::min<size_t>(65536, bytes.size() - at);
        joined = Crc32Join(joined, Crc32(0, bytes.data() + at, length), length);
    }
    std::vector<uint8_t> padded = bytes;
    padded.resize(bytes.size() + 70000, 0);
    EXPECT_EQ(Crc32OverZeros(joined, 70000), Crc32(0, padded.data(), padded.size()));
}

// The table's CRC, 200 bytes a call (too few for the folding).
uint32_t TableCrc(uint32_t crc, const uint8_t* bytes, size_t length) {
    for (size_t at = 0; at < length; at += 200) crc = Crc32(crc, bytes + at, std::min<size_t>(200, length - at));
    return crc;
}

// The folding path agrees with the table on every length around its steps (16 and 64 bytes and the
// 256 from which Crc32 takes it), from any start, at any alignment.
TEST(Crc32, FoldedAgreesWithTheTable) {
    std::vector<uint8_t> bytes(300020);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 197 + (i >> 7) * 13);
    std::vector<size_t> lengths = {4096 + 7, 65536, 300001, 300010};
    for (size_t n = 240; n <= 336; ++n) lengths.push_back(n);
    for (const uint32_t start : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
        for (const size_t offset : {size_t{0}, size_t{1}, size_t{9}}) {
            for (const size_t length : lengths) {
                EXPECT_EQ(Crc32(start, bytes.data() + offset, length), TableCrc(start, bytes.data() + offset, length))
                    << "from " << start << " at " << offset << " over " << length;
            }
        }
    }
#ifdef QUENDRA_CRC32_PCLMUL
    if (!ProcessorFeatures().pclmul) GTEST_SKIP() << "this processor has no PCLMULQDQ: the folding was not tried";
    for (size_t length = 0; length <= 200; ++length) {
        EXPECT_EQ(Crc32Folded(7, bytes.data() + 3, length), TableCrc(7, bytes.data() + 3, length)) << length;
    }
#endif
}

}  // namespace
}  // namespace quendra

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shared/crc32_zeros.h"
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

}  // namespace
}  // namespace quendra

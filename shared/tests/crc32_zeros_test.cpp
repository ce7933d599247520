#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quendra

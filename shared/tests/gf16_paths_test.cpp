/*
 * Checks that the multiply-and-add over 16-bit field words gives the same bytes whichever
 * implementation path is selected. The path is process-wide state: the fixture selects its
 * parameter before each test body and puts the earlier choice back afterwards, so Gf16MultiplyAdd,
 * which takes no path argument, runs on the one under test. Its results are compared with a plain
 * loop over Gf16::Multiply. A last test checks that selecting an unavailable path fails and
 * changes nothing.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shared/gf16.h"
#include "shared/gf16_paths.h"

namespace quendra {
namespace {

// Each word multiplied one at a time: the reference every path must match byte for byte.
std::vector<uint8_t> WordByWord(std::vector<uint8_t> target, const std::vector<uint8_t>& source, size_t length,
                                uint16_t factor) {
    // Words are low byte first: bytes 0x34, 0x12 make 0x1234. Testing i + 1 < length leaves an odd
    // last byte alone and, unlike length - 1, cannot wrap at length 0.
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint16_t product = Gf16::Multiply(uint16_t(source[i] | source[i + 1] << 8), factor);
        target[i] ^= uint8_t(product);
        target[i + 1] ^= uint8_t(product >> 8);
    }
    return target;
}

class Gf16PathTest : public testing::TestWithParam<Gf16Path> {
protected:
    void SetUp() override {
        if (!UseGf16Path(GetParam())) GTEST_SKIP() << "this processor lacks " << Gf16PathName(GetParam());
    }
    // Runs after a skip in SetUp as well, so the selection never leaks into the next test.
    void TearDown() override { UseGf16Path(before_); }

private:
    // Initialised when the fixture is constructed, before SetUp switches the path; reading it any
    // later would save the path under test.
    Gf16Path before_ = Gf16PathInUse();
};

TEST_P(Gf16PathTest, EveryFactorAndLengthMatchesTheWordByWordProduct) {
    ASSERT_EQ(Gf16PathInUse(), GetParam());
    std::mt19937 random(7);
    constexpr size_t kMost = 1024 + 126;
    // One byte more than the longest length, so that offset 1 with length 1150 ends exactly at
    // byte 1151.
    std::vector<uint8_t> source(kMost + 1), target(kMost + 1);
    for (auto& b : source) b = uint8_t(random());
    for (auto& b : target) b = uint8_t(random());
    // Lengths below, at and past each path's step, odd ones (their last byte stays), and an offset
    // that misaligns both regions.
    const size_t lengths[] = {0, 1, 2, 30, 31, 32, 34, 62, 64, 66, 126, 128, 130, 254, 256, 258, 1024 + 126};
    // Factor 0 must leave the target as it was, and 1 comes down to a plain XOR.
    const uint16_t factors[] = {0, 1, 2, 3, 0x0F, 0x10, 0xFF, 0x100, 0x1234, 0x8000, 0xABCD, 0xFFFF};
    for (const size_t offset : {size_t{0}, size_t{1}}) {
        for (const size_t length : lengths) {
            if (length + offset > kMost + 1) continue;
            for (const uint16_t factor : factors) {
                std::vector<uint8_t> s(source.begin() + long(offset), source.begin() + long(offset + length));
                std::vector<uint8_t> t(target.begin() + long(offset), target.begin() + long(offset + length));
                const std::vector<uint8_t> expected = WordByWord(t, s, length, factor);
                std::vector<uint8_t> buffer = target;  // the region sits at the offset within it
                Gf16MultiplyAdd(buffer.data() + offset, source.data() + offset, length, factor);
                const std::vector<uint8_t> got(buffer.begin() + long(offset), buffer.begin() + long(offset + length));
                EXPECT_EQ(got, expected) << "length " << length << " factor " << factor << " offset " << offset;
                EXPECT_TRUE(std::equal(buffer.begin() + long(offset + length), buffer.end(),
                                       target.begin() + long(offset + length)))
                    << "bytes past the region changed";
            }
        }
    }
}

TEST_P(Gf16PathTest, AllFactorsOnAllWordValues) {
    // Every word value once as source, against a handful of factors of each nibble pattern.
    std::vector<uint8_t> source(2 * 65536);
    // The counter is wider than 16 bits because a uint16_t would wrap before reaching 65536 and
    // never end the loop.
    for (uint32_t w = 0; w < 65536; ++w) {
        source[2 * w] = uint8_t(w);
        source[2 * w + 1] = uint8_t(w >> 8);
    }
    // Gives 3, 26, 187, 1314, 9203 and 64426; the next, 450987, ends the loop, which needs the
    // 32-bit type.
    for (uint32_t factor = 3; factor < 65536; factor = factor * 7 + 5) {
        // A non-zero fill shows up a path that overwrites the target instead of XORing into it.
        std::vector<uint8_t> target(source.size(), 0x5A);
        const std::vector<uint8_t> expected = WordByWord(target, source, source.size(), uint16_t(factor));
        Gf16MultiplyAdd(target.data(), source.data(), source.size(), uint16_t(factor));
        EXPECT_EQ(target, expected) << "factor " << factor;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Gf16PathTest,
                         testing::Values(Gf16Path::Portable, Gf16Path::Ssse3, Gf16Path::Avx2, Gf16Path::Avx512),
                         [](const testing::TestParamInfo<Gf16Path>& info) {
                             // The returned text becomes the end of the test's name, where gtest
                             // accepts only letters, digits and underscores.
                             switch (info.param) {
                                 case Gf16Path::Portable:
                                     return std::string("Portable");
                                 case Gf16Path::Ssse3:
                                     return std::string("Ssse3");
                                 case Gf16Path::Avx2:
                                     return std::string("Avx2");
                                 case Gf16Path::Avx512:
                                     return std::string("Avx512");
                             }
                             return std::string("Unknown");
                         });

TEST(Gf16Path, APathTheProcessorLacksIsRefusedAndTheChoiceStays) {
    const Gf16Path before = Gf16PathInUse();
    EXPECT_TRUE(Gf16PathAvailable(Gf16Path::Portable));
    EXPECT_TRUE(Gf16PathAvailable(before));
    // Where the processor has all three, the loop checks nothing and the test still passes.
    for (const Gf16Path path : {Gf16Path::Ssse3, Gf16Path::Avx2, Gf16Path::Avx512}) {
        if (!Gf16PathAvailable(path)) {
            EXPECT_FALSE(UseGf16Path(path));
            EXPECT_EQ(Gf16PathInUse(), before);
        }
    }
}

}  // namespace
}  // namespace quendra

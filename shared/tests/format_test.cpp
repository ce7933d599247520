/*
 * Checks the text helpers against tables of inputs and expected results: grouped and rounded
 * numbers, sizes with units, trimming, splitting into fields, reading integers and time stamps.
 * Most loops add the input to the failure message, since a bare mismatch would not tell which row
 * broke. Grouping shows up again in the decimal and size texts, so a change to it touches several
 * tests.
 */
#include "shared/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quendra {
namespace {

TEST(GroupedNumberTest, GroupsOfThreeFromTheRight) {
    const struct {
        int64_t value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"},
        {999, L"999"},
        {1000, L"1,000"},
        {123456, L"123,456"},
        {1234567, L"1,234,567"},
        {-1, L"-1"},
        {-1234, L"-1,234"},
        {std::numeric_limits<int64_t>::max(), L"9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), L"-9,223,372,036,854,775,808"},
    };
    // The smallest value has no positive counterpart in 64 bits, so its row would catch a sign
    // handled by plain negation, which overflows.
    for (const auto& c : cases) EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

TEST(DecimalTextTest, RoundsHalfUpAndCarriesIntoTheIntegerPart) {
    const struct {
        double value;
        int decimals;
        const wchar_t* text;
    } cases[] = {
        {1.85, 2, L"1.85"},   {1.999, 2, L"2.00"},  {9.96, 1, L"10.0"},      {2.5, 0, L"3"},
        {0.0, 2, L"0.00"},    {0.05, 1, L"0.1"},    {1.001, 3, L"1.001"},    {1234.5, 1, L"1,234.5"},
        {999.999, 2, L"1,000.00"}, {-1.25, 1, L"-1.3"}, {-0.001, 2, L"0.00"},
    };
    // Halves move away from zero, so -1.25 gives -1.3. A negative value that rounds to nothing
    // loses its sign: -0.001 gives 0.00. A carry can lengthen the integer part and bring in a
    // separator, as in 999.999 to 1,000.00.
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalText(c.value, c.decimals), c.text) << c.value << "/" << c.decimals;
    }
}

TEST(SizeTextTest, AutomaticUnit) {
    constexpr int64_t kMB = 1024 * 1024;
    constexpr int64_t kGB = 1024 * kMB;
    constexpr int64_t kTB = 1024 * kGB;
    const struct {
        int64_t size;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 B"},
        {999, L"999 B"},
        {1023, L"1,023 B"},
        {1024, L"1 KB"},
        {1536, L"2 KB"},
        {kMB - 1, L"1,024 KB"},
        {kMB, L"1.00 MB"},
        {15 * kMB, L"15.0 MB"},
        {150 * kMB, L"150 MB"},
        {999 * kMB, L"999 MB"},
        {1000 * kMB, L"0.98 GB"},
        {1288490189, L"1.20 GB"},
        {4 * kGB, L"4.00 GB"},
        {999 * kGB, L"999 GB"},
        {1000 * kGB, L"0.98 TB"},
        {5 * kTB, L"5.00 TB"},
        {20 * kTB, L"20.0 TB"},
        {200 * kTB, L"200 TB"},
        {-1, L"-1 B"},
    };
    // KB is rounded to a whole number, so 1536 bytes are 1.5 and show as 2 KB. From MB on three
    // digits are shown: 1.00, 15.0, 150. These units change at 1000 although they are divided by
    // 1024, so 1000 MB becomes 1000 / 1024 = 0.98 GB.
    for (const auto& c : cases) EXPECT_EQ(SizeText(c.size), c.text) << c.size;
}

TEST(SizeTextTest, FixedUnits) {
    // The extra 1234 bytes are about 1.205 KB, which shows as .21 in KB and vanishes in the larger
    // units.
    constexpr int64_t kSize = 5LL * 1024 * 1024 * 1024 * 1024 + 1234;
    const struct {
        int unit;
        const wchar_t* text;
    } cases[] = {
        {kSizeBytes, L"5,497,558,140,114 B"},
        {kSizeKB, L"5,368,709,121.21 KB"},
        {kSizeMB, L"5,242,880.00 MB"},
        {kSizeGB, L"5,120.00 GB"},
        {kSizeTB, L"5.00 TB"},
        {6, L""},
        {-1, L""},
    };
    // A fixed unit always has two decimals, apart from bytes, and an unknown unit gives empty
    // text.
    for (const auto& c : cases) EXPECT_EQ(SizeText(kSize, c.unit), c.text) << c.unit;
}

TEST(TrimTextTest, TrimsBothEnds) {
    const struct {
        const wchar_t* text;
        const wchar_t* chars;  // null: the default set
        const wchar_t* trimmed;
    } cases[] = {
        {L" \t\u3000abc def\r\n", nullptr, L"abc def"},
        {L"\u3000 \r\n\t", nullptr, L""},
        {L"", nullptr, L""},
        {L"abc", nullptr, L"abc"},
        {L"\"a b\"", L"\"", L"a b"},
        {L"xxaxx", L"x", L"a"},
    };
    for (const auto& c : cases) {
        // The trimming function works in place, so it gets a copy; the table's text goes to the
        // variant that returns its result.
        std::wstring text = c.text;
        if (c.chars) {
            TrimText(text, c.chars);
            EXPECT_EQ(TrimmedText(c.text, c.chars), c.trimmed);
        } else {
            TrimText(text);
            EXPECT_EQ(TrimmedText(c.text), c.trimmed);
        }
        EXPECT_EQ(text, c.trimmed);
    }
}

TEST(SplitFieldsTest, SpaceAndDoubleQuote) {
    using Fields = std::vector<std::wstring>;
    const struct {
        const wchar_t* line;
        Fields fields;
    } cases[] = {
        {L"a \"b c\" d", {L"a", L"b c", L"d"}},
        {L"\"say \"\"hi\"\"\" x", {L"say \"hi\"", L"x"}},
        {L"\"a\"b\" c", {L"a\"b", L"c"}},
        {L"a b\n", {L"a", L"b"}},
        {L"a b\nc d", {L"a", L"b"}},
        {L"a  b", {L"a", L"", L"b"}},
        {L" a", {L"", L"a"}},
        {L"a ", {L"a"}},
        {L"\"\" b", {L"", L"b"}},
        {L"a \"b c", {L"a"}},
        {L"\"", {}},
        {L"", {}},
        {L"\n", {}},
        {L"-s \"C:\\日本語 フォルダ\\ﾌｧｲﾙ.txt\" -d", {L"-s", L"C:\\日本語 フォルダ\\ﾌｧｲﾙ.txt", L"-d"}},
    };
    // Inside quotes a doubled quote stands for one, and a quote not followed by a separator is
    // kept, as in a"b. Leading and doubled separators make empty fields, but one at the end does
    // not. A field whose quote is never closed is dropped, and a line feed ends the line.
    for (const auto& c : cases) EXPECT_EQ(SplitFields(c.line), c.fields) << testing::PrintToString(c.line);
}

TEST(SplitFieldsTest, OtherSeparatorAndFieldLimit) {
    using Fields = std::vector<std::wstring>;
    // Only the line feed ends the line, so the carriage return stays in the last field.
    EXPECT_EQ(SplitFields(L"1,'x,y',3\r\n", L',', L'\'', 10), (Fields{L"1", L"x,y", L"3\r"}));
    // The limit drops the remaining fields; it does not put the rest of the line into the last
    // one.
    EXPECT_EQ(SplitFields(L"a b c d", L' ', L'"', 2), (Fields{L"a", L"b"}));
    EXPECT_EQ(SplitFields(L"a b", L' ', L'"', 0), Fields{});
}

TEST(ParseLeadingIntTest, ReadsLikeTheRuntime) {
    const struct {
        const wchar_t* text;
        // The smallest value is written as -2147483647 - 1 in the rows because 2147483648 does not
        // fit a 32-bit int.
        int32_t value32;
        int64_t value64;
    } cases[] = {
        {L"42", 42, 42},
        {L"  \t-17xyz", -17, -17},
        {L"+8", 8, 8},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"-", 0, 0},
        {L"12 34", 12, 12},
        {L"4096MB", 4096, 4096},
        {L"2147483647", 2147483647, 2147483647LL},
        {L"2147483648", 2147483647, 2147483648LL},
        {L"-2147483648", -2147483647 - 1, -2147483648LL},
        {L"-2147483649", -2147483647 - 1, -2147483649LL},
        {L"99999999999999999999", 2147483647, std::numeric_limits<int64_t>::max()},
        {L"-9223372036854775808", -2147483647 - 1, std::numeric_limits<int64_t>::min()},
        {L"-99999999999999999999", -2147483647 - 1, std::numeric_limits<int64_t>::min()},
    };
    // Both widths read the same text: blanks are skipped, a sign is taken, and reading stops at
    // the first character that is no digit. Too large values stop at the limit of their width, so
    // 2147483648 is clamped in 32 bits but exact in 64.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingInt32(c.text), c.value32) << testing::PrintToString(c.text);
        EXPECT_EQ(ParseLeadingInt64(c.text), c.value64) << testing::PrintToString(c.text);
    }
}

TEST(RemoveLineBreaksTest, DropsCarriageReturnsAndLineFeeds) {
    EXPECT_EQ(RemoveLineBreaks(L"アクセスが拒否されました。\r\n"), L"アクセスが拒否されました。");
    // Breaks are removed without a space in their place, so the text on both sides joins up.
    EXPECT_EQ(RemoveLineBreaks(L"a\rb\nc\r\n"), L"abc");
}

TEST(TimeStampTextTest, ZeroPadded) {
    EXPECT_EQ(TimeStampText(2024, 3, 7, 9, 5, 1), L"2024/03/07 09:05:01");
    EXPECT_EQ(TimeStampText(1999, 12, 31, 23, 59, 59), L"1999/12/31 23:59:59");
}

}  // namespace
}  // namespace quendra

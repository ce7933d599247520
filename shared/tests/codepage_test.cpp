/*
 * Converts text between wide characters, the ANSI code page and UTF-8 and compares it with fixed
 * bytes, mostly in both directions. The ANSI bytes hold only where the process runs with code page
 * 932, which the first test asserts.
 */
#include "shared/codepage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace quendra {
namespace {

TEST(CodePageTest, TestLocaleUsesShiftJis) { EXPECT_EQ(GetACP(), 932u); }

TEST(CodePageTest, JapaneseRoundTripsThroughTheAnsiCodePage) {
    const struct {
        const wchar_t* text;
        const char* ansi;  // the bytes in code page 932
    } cases[] = {
        {L"", ""},
        {L"abc.txt", "abc.txt"},
        {L"ﾌｧｲﾙ", "\xcc\xa7\xb2\xd9"},
        {L"分割ｻｲｽﾞ", "\x95\xaa\x8a\x84\xbb\xb2\xbd\xde"},
        {L"日本語　ファイル.avi", "\x93\xfa\x96\x7b\x8c\xea\x81\x40\x83\x74\x83\x40\x83\x43\x83\x8b.avi"},
        {L"C:\\表示\\ソ", "C:\\\x95\x5c\x8e\xa6\\\x83\x5c"},  // second bytes equal to a backslash
    };
    for (const auto& c : cases) {
        const std::optional<std::string> ansi = WideToAnsi(c.text);
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(ansi) << testing::PrintToString(c.text);
        EXPECT_EQ(*ansi, c.ansi);
        EXPECT_EQ(AnsiToWide(*ansi), std::wstring(c.text));
    }
}

TEST(CodePageTest, Utf8Conversions) {
    const std::wstring text = L"復元ﾂｰﾙ ✓";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "\xe5\xbe\xa9\xe5\x85\x83\xef\xbe\x82\xef\xbd\xb0\xef\xbe\x99 \xe2\x9c\x93");
    EXPECT_EQ(Utf8ToWide(utf8), text);
    // Each half-width character takes three bytes in UTF-8 but one in code page 932.
    EXPECT_EQ(Utf8ToAnsi(WideToUtf8(L"ﾌｧｲﾙ")), std::string("\xcc\xa7\xb2\xd9"));
    EXPECT_EQ(Utf8ToAnsi(""), std::string());
}

}  // namespace
}  // namespace quendra

// The value texts of the settings file: version, position, column widths, password forms.
#include <gtest/gtest.h>

#include "main/settings/settings_values.h"

namespace quendra::app {
namespace {

// Parsing stops at the first part that is not a number, and the rest stays 0: 1.x.3.4 gives
// 1,0,0,0 and not 1,0,3,4. Missing parts are 0 as well.
TEST(SettingsValues, VersionText) {
    using V = std::array<int32_t, 4>;
    EXPECT_EQ(ParseVersionText(L"2.2.3.10"), (V{2, 2, 3, 10}));
    EXPECT_EQ(ParseVersionText(L"1.4.0.0"), (V{1, 4, 0, 0}));
    EXPECT_EQ(ParseVersionText(L""), (V{0, 0, 0, 0}));
    EXPECT_EQ(ParseVersionText(L"1.x.3.4"), (V{1, 0, 0, 0}));
    EXPECT_EQ(ParseVersionText(L"garbage"), (V{0, 0, 0, 0}));
    EXPECT_EQ(ParseVersionText(L"3"), (V{3, 0, 0, 0}));
}

TEST(SettingsValues, MigrationBeforeOneFive) {
    EXPECT_TRUE(NeedsSourceMigration({0, 0, 0, 0}));
    EXPECT_TRUE(NeedsSourceMigration({1, 4, 0, 0}));
    EXPECT_FALSE(NeedsSourceMigration({1, 5, 0, 0}));
    EXPECT_FALSE(NeedsSourceMigration({2, 0, 0, 0}));
}

// Both numbers must be present and readable, otherwise there is no position at all rather than
// half of one.
TEST(SettingsValues, PositionText) {
    EXPECT_EQ(PositionText(-999, -999), L"-999,-999");
    const auto position = ParsePositionText(L"120,-40");
    ASSERT_TRUE(position);
    EXPECT_EQ((*position)[0], 120);
    EXPECT_EQ((*position)[1], -40);
    EXPECT_FALSE(ParsePositionText(L""));
    EXPECT_FALSE(ParsePositionText(L"12"));
    EXPECT_FALSE(ParsePositionText(L"a,b"));
}

// The number of widths must match exactly, but a width that is not a number becomes 0 without
// spoiling the others. Spaces around the text are ignored.
TEST(SettingsValues, ListColumns) {
    using W = std::array<int32_t, kListColumns>;
    EXPECT_EQ(ParseListColumnText(L"10,20,30,40,50"), (W{10, 20, 30, 40, 50}));
    EXPECT_EQ(ParseListColumnText(L" 10,20,30,40,50 "), (W{10, 20, 30, 40, 50}));
    EXPECT_FALSE(ParseListColumnText(L"10,20,30"));
    EXPECT_FALSE(ParseListColumnText(L"10,20,30,40,50,60"));
    EXPECT_EQ(ParseListColumnText(L"a,b,30,40,x"), (W{0, 0, 30, 40, 0}));
    EXPECT_EQ(ListColumnText({42, 42, 248, 74, 120}), L"42,42,248,74,120");
}

// Of the plain letter and digit texts, 6 characters do not count while 32, 34 and 96 do, even 32
// times Z, which is no hex digit. A match therefore does not mean that the text can be opened.
TEST(SettingsValues, WhatCountsAsAProtectedForm) {
    EXPECT_FALSE(LooksProtected(L""));
    EXPECT_FALSE(LooksProtected(L"secret"));
    EXPECT_FALSE(LooksProtected(L"ABCDEF"));  // hex, but as short as a password
    EXPECT_TRUE(LooksProtected(std::wstring(32, L'Z')));
    EXPECT_TRUE(LooksProtected(std::wstring(96, L'0')));
    EXPECT_TRUE(LooksProtected(std::wstring(34, L'A')));
    EXPECT_FALSE(LooksProtected(L"パスワードが十七文字以上ある場合の平文"));
}

}  // namespace
}  // namespace quendra::app

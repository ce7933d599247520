#include "main/frame/about_text.h"

#include <gtest/gtest.h>

namespace quendra::app {

TEST(AboutText, SystemLinesWithAndWithoutServicePack) {
    AboutSystem system{L"Windows 7 Professional", 6, 1, 7601, L"(Service Pack 1)", L"山田", L"DESKTOP-1"};
    EXPECT_EQ(AboutSystemText(system),
              L" ｼｽﾃﾑ情報\n   Microsoft Windows 7 Professional\n   6.1.7601 (Service Pack 1)\n ﾕｰｻﾞ情報\n   山田 "
              L"(DESKTOP-1)");
    system.servicePack.clear();
    // Without a service pack the version line ends with the build and one blank.
    EXPECT_EQ(AboutSystemText(system),
              L" ｼｽﾃﾑ情報\n   Microsoft Windows 7 Professional\n   6.1.7601 \n ﾕｰｻﾞ情報\n   山田 (DESKTOP-1)");
    // A failed query leaves zeros and the bare edition prefix.
    EXPECT_EQ(AboutSystemText({L"Windows ", 0, 0, 0, L"", L"", L""}),
              L" ｼｽﾃﾑ情報\n   Microsoft Windows \n   0.0.0 \n ﾕｰｻﾞ情報\n    ()");
}

TEST(AboutText, VersionLineAndTrayTip) {
    EXPECT_EQ(AboutVersionLine(L"Quendra", L"2.2.3.10"), L"Quendra Version 2.2.3.10");
    EXPECT_EQ(TrayTipText(L"Quendra", L"2.2.3.10"), L"Quendra Ver 2.2.3.10");
}

}  // namespace quendra::app

// The real Quendra.exe in a start folder of its own, beside copies of the runner and the restore
// tool, driven through its controls from this process.
#include <gtest/gtest.h>

#include "main/tests/main_harness.h"

namespace quendra::app {
namespace {

namespace support = quendra::test;
using test::MainProgram;
using test::StartFolder;

TEST(MainDialog, FirstStartWithoutAFile) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    EXPECT_EQ(support::WindowText(program.Window()), L" Quendra - Version 2.2.3.10");
    EXPECT_TRUE(program.Checked(IDC_SOURCE_FILE));
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
    EXPECT_EQ(program.Text(IDC_DESTINATION), SpecialFolderPath(5));
    EXPECT_EQ(program.Selected(IDC_PRESET_LIST), 4);
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE));
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE_SPIN));
    EXPECT_FALSE(program.Enabled(IDC_PASSWORD));
    EXPECT_FALSE(program.Enabled(IDC_WATCH_MODE));
    EXPECT_FALSE(program.Enabled(IDC_START_SPLIT));
    EXPECT_EQ(program.Message(), L"作業元が指定されていません");
    EXPECT_EQ(program.MessageKind(), 2);
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：");
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    EXPECT_FALSE(support::FileExists(start / L"Quendra.ini"));
}

}  // namespace
}  // namespace quendra::app

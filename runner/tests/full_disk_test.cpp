// Small real volumes (tmpfs mounts made by tests/with-small-drive): a disk that fills up while the
// split files are written, the paused wait for free space, and a small volume mounted on a folder
// of a large drive.
#include <gtest/gtest.h>

#include "runner/tests/runner_harness.h"
#include "shared/error_text.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
constexpr std::int64_t MB = 1048576;

// The drive's folder for this test, or empty when the script gave the test no small drive.
std::wstring SmallDrive() {
    const std::wstring drive = Environment(L"QUENDRA_TEST_SMALL_DRIVE");
    return drive.empty() ? drive : drive + L"\\";
}

// The byte count of a size row, "8.00 MB (8,388,608 Byte)".
std::int64_t RowBytes(const std::wstring& content) {
    std::int64_t value = 0;
    for (size_t i = content.find(L'(') + 1; i < content.size() && content[i] != L' '; ++i) {
        if (content[i] >= L'0' && content[i] <= L'9') value = value * 10 + (content[i] - L'0');
    }
    return value;
}

std::int64_t FreeBytes(const std::wstring& folder) {
    ULARGE_INTEGER available{};
    GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr);
    return static_cast<std::int64_t>(available.QuadPart);
}

// Leaves about `left` bytes free on the drive.
void FillUpTo(const std::wstring& filler, std::int64_t left) {
    const std::int64_t size = FreeBytes(filler.substr(0, 3)) - left;
    ASSERT_GT(size, 0);
    WriteBytes(filler, std::vector<std::uint8_t>(static_cast<size_t>(size), 0x5a));
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = SmallDrive();
        if (root_.empty()) GTEST_SKIP() << "no small drive (tests/with-small-drive mounts one as root)";
        out_ = root_ + L"出力\\";
        CreateDirectoryW(out_.c_str(), nullptr);
    }
    void TearDown() override {
        if (!root_.empty()) RemoveTree(out_);
        if (!root_.empty()) DeleteFileW((root_ + L"filler.bin").c_str());
    }
    std::wstring root_, out_;
    RunnerFolder runner_;
    TempFolder source_{L"元"};
};

// The check passes, then the restore tool copy takes the room the split files needed: the writer
// fails with the system's text, what was written stays, the next file is not processed.
TEST_F(FullDisk, WriteFailureEndsTheRun) {
    runner_.SetRestoreTool(PatternBytes(static_cast<size_t>(3 * MB), 1));
    WriteBytes(source_ / L"a.bin", PatternBytes(3 * MB, 2));
    WriteBytes(source_ / L"b.bin", PatternBytes(100, 3));
    FillUpTo(root_ + L"filler.bin", 4 * MB + 256 * 1024);
    const DWORD code = RunSplit(runner_, L"-s 1 -t 1 -b -k -l -m " + Quote(out_) + L" " + Quote(source_ / L"a.bin") +
                                             L" " + Quote(source_ / L"b.bin"));
    EXPECT_EQ(code, 99u);
    // The log itself finds no room either and is skipped; the outputs tell what happened.
    const auto data = PatternBytes(3 * MB, 2);
    EXPECT_EQ(ReadBytes(out_ + L"a.bin.001"), std::vector<std::uint8_t>(data.begin(), data.begin() + MB));
    EXPECT_LT(SizeOfFile(out_ + L"a.bin.002"), MB);
    EXPECT_FALSE(FileExists(out_ + L"a.bin.003"));
    const auto tcm = SplitLines(ReadAnsiText(out_ + L"a.bin.tcm"));  // the count and one line: a torn set
    ASSERT_EQ(tcm.size(), 2u);
    EXPECT_EQ(tcm[0], L"3");
    EXPECT_FALSE(FileExists(out_ + L"b.bin.001"));
}

// Too little room: the row, the notice, the paused dialog; room made and resumed, the split runs.
TEST_F(FullDisk, FreeSpacePauseAndResume) {
    WriteBytes(source_ / L"a.bin", PatternBytes(static_cast<size_t>(2 * MB), 4));
    FillUpTo(root_ + L"filler.bin", 2 * MB + 512 * 1024);
    ChildProcess child(runner_.Program(), L"-s 1 -l -m " + Quote(out_) + L" " + Quote(source_ / L"a.bin"),
                       runner_.Path());
    EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK), out_ + L"\n保存先のディスク空き容量が足りません");
    DeleteFileW((root_ + L"filler.bin").c_str());
    ClickButton(FindProgressDialog(child.ProcessId()), 1226);
    EXPECT_EQ(child.Wait(), 0u);
    EXPECT_EQ(Content(ReadLog(out_ + L"a.bin.log"), L"ｴﾗｰ"), out_ + L"\n保存先のディスク空き容量が足りません");
    const auto data = PatternBytes(2 * MB, 4);
    EXPECT_EQ(ReadBytes(out_ + L"a.bin.002"), std::vector<std::uint8_t>(data.begin() + MB, data.end()));
}

// An 8 MB volume mounted on a folder of a drive with far more room: the free space is that of the
// folder's own volume, so a 10 MB source pauses for room instead of filling the volume.
TEST(MountedFolder, FreeSpaceIsTheMountedVolumes) {
    const std::wstring volume = Environment(L"QUENDRA_TEST_MOUNTED_FOLDER");
    if (volume.empty()) GTEST_SKIP() << "no mounted folder (tests/with-small-drive mounts one as root)";
    ASSERT_GT(FreeBytes(volume.substr(0, 3)), 64 * MB) << "the drive itself must have room for the source";
    const std::wstring out = volume + L"出力\\";
    CreateDirectoryW(out.c_str(), nullptr);
    RunnerFolder runner;
    TempFolder source(L"元");
    WriteBytes(source / L"a.bin", PatternBytes(static_cast<size_t>(10 * MB), 6));
    {
        ChildProcess child(runner.Program(), L"-s 1 -l -m " + Quote(out) + L" " + Quote(source / L"a.bin"),
                           runner.Path());
        EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK), out + L"\n保存先のディスク空き容量が足りません");
        ClickButton(FindProgressDialog(child.ProcessId()), 1225);  // 中止
        EXPECT_EQ(child.Wait(), 1u);
    }
    EXPECT_EQ(ListFolder(out), std::vector<std::wstring>{L"a.bin.log"});
    const LogRows log = ReadLog(out + L"a.bin.log");
    EXPECT_LE(RowBytes(Content(log, L"空きｻｲｽﾞ")), 8 * MB);
    EXPECT_GT(RowBytes(Content(log, L"空きｻｲｽﾞ")), 0);
    RemoveTree(out);
}

}  // namespace
}  // namespace quendra::runner::test

/*
 * Checks moving a file with a progress window: plain renames, copies to another drive, cancelling,
 * and several movers at once. Most cases replace the system's move with a function set through a
 * seam, which feeds progress reports and looks at the real window meanwhile. A helper thread
 * closes error boxes, because the move under test does not return while one is open. The last two
 * tests use real extra volumes and are skipped when the environment names none.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "main/progress/progress_res.h"
#include "main/watch/file_move.h"
#include "tests/support/test_support.h"

namespace quendra {
namespace {

using test::FileExists;
using test::PatternBytes;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Carries the wanted title into the window enumeration and the match back out.
struct TitleSearch {
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TitleSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Windows of other processes and hidden ones are passed over, so a test run beside this one
    // cannot be mistaken for it. TRUE continues the enumeration, and FALSE below ends it at the
    // first match.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (std::wstring(title) != search.title) return TRUE;
    search.found = window;
    return FALSE;
}

// A visible window of this process with exactly this title.
HWND FindOwnWindow(const wchar_t* title, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // The search runs once before the time is looked at, so a timeout of 0 still gives one honest
    // look. Otherwise it repeats about every 20 ms until the deadline.
    do {
        TitleSearch search{title};
        EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

// Answers the "Error Message" boxes of this process while it lives, keeping their texts.
class ErrorBoxAnswerer {
public:
    ErrorBoxAnswerer()
        : thread_([this] {
              while (!stop_) {
                  // The short wait lets the loop notice the stop flag soon after it is set.
                  if (HWND box = FindOwnWindow(L"Error Message", 50)) {
                      // The text is stored before the box is told to close. The blocked move can
                      // therefore return only after its text is in the list.
                      texts_.push_back(test::WindowText(GetDlgItem(box, 0xFFFF)));
                      // Posting does not wait for the box's thread. The loop after it waits until
                      // the window is gone, so one box is not recorded twice.
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      while (IsWindow(box)) Sleep(10);
                  }
              }
          }) {}
    ~ErrorBoxAnswerer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Ends the thread before the texts are read, which is why they need no lock. Boxes shown after
    // this call are no longer answered, so it belongs after the move.
    std::vector<std::wstring> Texts() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return texts_;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::wstring> texts_;
    // Declared last so that the flag and the list exist before the thread starts using them.
    std::thread thread_;
};

// The system's move as Wine cannot show it: progress reports of a 3000-byte file in three steps, the
// progress window checked at each, and a cancel pressed after the first report when asked.
struct FedMove {
    bool cancelAfterFirst = false;
    std::vector<DWORD> answers;
    std::vector<std::wstring> titles;
    std::vector<std::wstring> firstLines;
    bool windowGoneAtEnd = false;

    // Plays the system's part: it calls the progress routine with 1000, 2000 and 3000 of 3000
    // bytes and records each answer. If no report is cancelled, a real move at the end puts the
    // whole file in place.
    BOOL operator()(const wchar_t* source, const wchar_t* target, LPPROGRESS_ROUTINE routine, void* data, DWORD) {
        WriteBytes(target, PatternBytes(1000));  // the part the system has written so far
        for (LONGLONG done : {1000, 2000, 3000}) {
            LARGE_INTEGER total{}, transferred{};
            total.QuadPart = 3000;
            transferred.QuadPart = done;
            const DWORD answer =
                routine(total, transferred, total, transferred, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, data);
            answers.push_back(answer);
            // Behaves as the system does on a cancel: the partial target goes and the call fails
            // with ERROR_REQUEST_ABORTED, which is 1235, the number the cancel test looks for in
            // the box.
            if (answer == PROGRESS_CANCEL) {
                DeleteFileW(target);
                SetLastError(ERROR_REQUEST_ABORTED);
                return FALSE;
            }
            // The window may need time to appear during the first two reports. After the last one
            // it should be gone already, so that look does not wait.
            if (HWND window = FindOwnWindow(L"ファイルの移動", done == 3000 ? 0 : 5000)) {
                titles.push_back(L"ファイルの移動");
                firstLines.push_back(test::WindowText(GetDlgItem(window, IDC_MAIN_PROGRESS_FIRST_LINE)));
                // The click is sent, not posted, so the button has handled it before the next
                // report. The first report has been answered by then, and the one at 2000 bytes
                // gets the cancel.
                if (cancelAfterFirst && done == 1000)
                    SendMessageW(GetDlgItem(window, IDC_MAIN_PROGRESS_CANCEL), BM_CLICK, 0, 0);
            }
        }
        windowGoneAtEnd = FindOwnWindow(L"ファイルの移動", 0) == nullptr;
        return MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    }
};

class FileMoveTest : public ::testing::Test {
protected:
    // The replacement outlives a test unless it is taken out, and would then refer to objects that
    // no longer exist.
    void TearDown() override { SetMoveWithProgressSeam(nullptr); }
    TempFolder here{L"移動元"};
    // Another drive letter than the temporary folder's C: the move takes the progress path.
    std::wstring OtherDriveFolder() {
        // The process number in the name keeps test runs at the same time apart.
        std::wstring folder = L"Z:\\tmp\\移動テスト" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }
};

TEST_F(FileMoveTest, MissingSourceIsSuccessWithoutAnything) {
    // The replacement fails the test if it is called at all, which proves that a missing source is
    // settled before any move begins.
    SetMoveWithProgressSeam([](auto...) -> BOOL {
        ADD_FAILURE() << "no move expected";
        return FALSE;
    });
    EXPECT_TRUE(MoveFileShowingProgress(nullptr, here / L"無い.avi", L"C:\\x.avi"));
    EXPECT_FALSE(FileExists(L"C:\\x.avi"));
}

TEST_F(FileMoveTest, SameVolumeReplacesTheTargetAndClearsReadOnly) {
    WriteBytes(here / L"a.avi", PatternBytes(100, 1));
    WriteBytes(here / L"b.avi", PatternBytes(50, 2));
    // The attribute is set on the source because a rename carries it along; the last check shows
    // that the moved file can be written.
    SetFileAttributesW((here / L"a.avi").c_str(), FILE_ATTRIBUTE_READONLY);
    SetMoveWithProgressSeam([](auto...) -> BOOL {
        ADD_FAILURE() << "a rename needs no progress";
        return FALSE;
    });
    EXPECT_TRUE(MoveFileShowingProgress(nullptr, here / L"a.avi", here / L"b.avi"));
    EXPECT_FALSE(FileExists(here / L"a.avi"));
    EXPECT_EQ(ReadBytes(here / L"b.avi"), PatternBytes(100, 1));
    EXPECT_EQ(GetFileAttributesW((here / L"b.avi").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FileMoveTest, AcrossDrivesTheWindowFollowsTheReportsAndCloses) {
    WriteBytes(here / L"映像.avi", PatternBytes(3000, 3));
    const std::wstring target = OtherDriveFolder() + L"映像.avi";
    FedMove fed;
    // Passed by reference so that the answers and titles land in this object and not in a copy.
    SetMoveWithProgressSeam(std::ref(fed));
    EXPECT_TRUE(MoveFileShowingProgress(nullptr, here / L"映像.avi", target));
    EXPECT_EQ(fed.answers, (std::vector<DWORD>{PROGRESS_CONTINUE, PROGRESS_CONTINUE, PROGRESS_CONTINUE}));
    // Two titles come from the reports at 1000 and 2000 bytes; a third would mean that the window
    // was still open at 3000.
    ASSERT_EQ(fed.titles.size(), 2u);  // shown during the copy, closed once all bytes were reported
    EXPECT_EQ(fed.firstLines[0], L"映像.avi");
    EXPECT_TRUE(fed.windowGoneAtEnd);
    EXPECT_EQ(ReadBytes(target), PatternBytes(3000, 3));
    EXPECT_FALSE(FileExists(here / L"映像.avi"));
    // Cuts the path at its last backslash, which leaves the folder made for this test.
    test::RemoveTree(target.substr(0, target.rfind(L'\\')));
}

TEST_F(FileMoveTest, CancelRemovesThePartialTargetKeepsTheSourceAndReports) {
    WriteBytes(here / L"a.avi", PatternBytes(3000, 4));
    const std::wstring target = OtherDriveFolder() + L"a.avi";
    FedMove fed;
    fed.cancelAfterFirst = true;
    SetMoveWithProgressSeam(std::ref(fed));
    // Has to exist before the move starts, since the move waits for its error box to be answered.
    ErrorBoxAnswerer boxes;
    EXPECT_FALSE(MoveFileShowingProgress(nullptr, here / L"a.avi", target, L"最初の行"));
    const auto texts = boxes.Texts();
    // Two answers and no third show that the move stopped at the report after the click.
    EXPECT_EQ(fed.answers, (std::vector<DWORD>{PROGRESS_CONTINUE, PROGRESS_CANCEL}));
    EXPECT_EQ(fed.firstLines.at(0), L"最初の行");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(L"[Error:1235] ", 0), 0u) << std::string(texts[0].begin(), texts[0].end());
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(ReadBytes(here / L"a.avi"), PatternBytes(3000, 4));
    EXPECT_EQ(FindOwnWindow(L"ファイルの移動", 0), nullptr);
    test::RemoveTree(target.substr(0, target.rfind(L'\\')));
}

TEST_F(FileMoveTest, MovesFromSeveralThreadsTakeTurnsForTheWindow) {
    const std::wstring other = OtherDriveFolder();
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    SetMoveWithProgressSeam([&](const wchar_t* source, const wchar_t* target, LPPROGRESS_ROUTINE, void*, DWORD) {
        // Records the highest number of moves seen inside at one time. The sleep keeps each one
        // there for 100 ms, so movers that did not wait for each other would overlap and raise it
        // above 1.
        most = std::max(most.load(), ++inside);
        Sleep(100);
        --inside;
        return MoveFileExW(source, target, MOVEFILE_COPY_ALLOWED);
    });
    std::vector<std::thread> movers;
    std::atomic<int> moved{0};
    for (int i = 0; i < 4; ++i) {
        const std::wstring name = L"f" + std::to_wstring(i) + L".avi";
        WriteBytes(here / name, PatternBytes(10, i));
        // The name is captured by value because it ends with each turn of the loop, while the
        // thread may still be using it. What is captured by reference lives until the joins.
        movers.emplace_back(
            [&, name] { moved += MoveFileShowingProgress(nullptr, here / name, other + name) ? 1 : 0; });
    }
    for (auto& mover : movers) mover.join();
    EXPECT_EQ(moved, 4);
    EXPECT_EQ(most, 1);
    test::RemoveTree(other.substr(0, other.size() - 1));
}

// A real second volume (a tmpfs linked as a drive by tests/with-second-drive): the system copies and
// removes the source; a target folder that does not exist gives the box and failure.
TEST(SecondDrive, RealMoveAcrossVolumes) {
    wchar_t drive[16] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_TEST_SECOND_DRIVE", drive, 16) == 0)
        GTEST_SKIP() << "no second drive (tests/with-second-drive links one)";
    TempFolder here{L"移動元"};
    const std::wstring folder = std::wstring(drive) + L"\\移動先" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // 3 << 20 is 3145728 bytes, and no replacement is set, so this copy is made by the system
    // itself.
    WriteBytes(here / L"大きい.avi", PatternBytes(3 << 20, 5));
    SetFileAttributesW((here / L"大きい.avi").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(MoveFileShowingProgress(nullptr, here / L"大きい.avi", folder + L"大きい.avi"));
    EXPECT_FALSE(FileExists(here / L"大きい.avi"));
    EXPECT_EQ(ReadBytes(folder + L"大きい.avi"), PatternBytes(3 << 20, 5));
    EXPECT_EQ(GetFileAttributesW((folder + L"大きい.avi").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(FindOwnWindow(L"ファイルの移動", 0), nullptr);

    WriteBytes(here / L"b.avi", PatternBytes(100, 6));
    ErrorBoxAnswerer boxes;
    // The target's folder was not created, so the move must fail with one box and leave the source
    // where it is.
    EXPECT_FALSE(MoveFileShowingProgress(nullptr, here / L"b.avi", folder + L"無い\\b.avi"));
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(FileExists(here / L"b.avi"));
    EXPECT_EQ(FindOwnWindow(L"ファイルの移動", 0), nullptr);
    test::RemoveTree(folder.substr(0, folder.size() - 1));
}

// A move to a volume that fills up (a 16 MB tmpfs linked by runner/tests/with-small-drive): the
// failed copy leaves nothing under the target's name, and the source stays whole.
TEST(SmallDrive, AFailedMoveLeavesNoPartialCopy) {
    wchar_t drive[16] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_TEST_SMALL_DRIVE", drive, 16) == 0)
        GTEST_SKIP() << "no small drive (runner/tests/with-small-drive mounts one as root)";
    TempFolder here{L"移動元"};
    const std::wstring folder = std::wstring(drive) + L"\\満杯" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // 20 << 20 is 20971520 bytes, more than the 16 MB volume can hold, so the copy breaks off
    // partway. The bytes are kept for comparing the source afterwards.
    const auto bytes = PatternBytes(20 << 20, 7);
    WriteBytes(here / L"大きすぎ.avi", bytes);
    {
        ErrorBoxAnswerer boxes;
        EXPECT_FALSE(MoveFileShowingProgress(nullptr, here / L"大きすぎ.avi", folder + L"大きすぎ.avi"));
        EXPECT_EQ(boxes.Texts().size(), 1u);
    }
    EXPECT_FALSE(FileExists(folder + L"大きすぎ.avi"));
    EXPECT_EQ(ReadBytes(here / L"大きすぎ.avi"), bytes);

    test::RemoveTree(folder.substr(0, folder.size() - 1));
}

}  // namespace
}  // namespace quendra

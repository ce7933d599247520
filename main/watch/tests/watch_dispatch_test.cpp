/*
 * Checks the decisions behind watch mode on plain values: which job starts next, the figures of
 * the status line, the runner's command line, and where a finished source is moved. No window,
 * runner or real folder is involved, since job states come in as rows and the test for taken names
 * is a callback. The tests share no state, so each can be read and run alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "main/watch/watch_dispatch.h"

namespace quendra::watch {
namespace {

TEST(DispatchTest, CandidateAndRemainingFigures) {
    using S = JobState;
    // Remaining counts the candidate and the rows after it: with one running and two waiting jobs
    // the candidate is 1 and 3 - 1 = 2 remain. Without a candidate, index equals total and nothing
    // remains.
    struct Case {
        std::vector<RowCandidate> rows;
        int candidate;
        int remaining;  // total - index
    };
    const std::vector<Case> cases = {
        {{}, -1, 0},
        {{{S::Waiting}, {S::Waiting}, {S::Waiting}}, 0, 3},
        {{{S::Running}, {S::Waiting}, {S::Waiting}}, 1, 2},
        {{{S::Running}, {S::Running}, {S::Waiting}}, 2, 1},
        {{{S::Finished}, {S::Failed}, {S::Preparing}, {S::Running}}, -1, 0},
        {{{S::Finished}, {S::Cancelled}}, 1, 1},  // a cancelled job is started again
        // A file whose writer still holds it is passed over; the next complete one starts.
        {{{S::Waiting, false}, {S::Waiting, true}}, 1, 1},
        {{{S::Waiting, false}}, -1, 0},
    };
    for (const Case& c : cases) {
        const TickScan scan = ScanForCandidate(c.rows);
        EXPECT_EQ(scan.candidate, c.candidate);
        EXPECT_EQ(scan.total - scan.index, c.remaining);
        EXPECT_EQ(scan.total, static_cast<int>(c.rows.size()));
    }
    EXPECT_EQ(WatchingStatusText(1, 3), L"監視中！！ 処理中：1 残り：3");
}

TEST(DispatchTest, CommandLineOfAJob) {
    // The option text ends with a blank and both folders with a backslash, because the pieces are
    // joined as they stand. The builder itself adds -m -a and the quotes around the paths.
    WatchRunPieces pieces{L"\"C:\\Tools\\QuendraRun.exe\"", L"-s 1 -b -dp 10,-20 -t 0 -p 2 -k -l ", false,
                          L"D:\\出力\\", L"C:\\見張り\\"};
    EXPECT_EQ(WatchRunCommandLine(pieces, L"a.avi"),
              L"\"C:\\Tools\\QuendraRun.exe\" -s 1 -b -dp 10,-20 -t 0 -p 2 -k -l -m -a \"D:\\出力\\\" "
              L"\"C:\\見張り\\a.avi\" ");
    // With sub-folders, -n is added and the file's relative folder is appended to the destination
    // too, not just to the source path.
    pieces.subFolders = true;
    EXPECT_EQ(WatchRunCommandLine(pieces, L"sub\\deep\\a.avi"),
              L"\"C:\\Tools\\QuendraRun.exe\" -s 1 -b -dp 10,-20 -t 0 -p 2 -k -l -m -a -n \"D:\\出力\\sub\\deep\\\" "
              L"\"C:\\見張り\\sub\\deep\\a.avi\" ");
}

TEST(DispatchTest, MoveFolderAndNumberedNames) {
    EXPECT_EQ(MoveFolderFor(L"", L"C:\\w\\"), L"C:\\w\\QuendraEnd\\");
    EXPECT_EQ(MoveFolderFor(L"D:\\done", L"C:\\w\\"), L"D:\\done\\");
    EXPECT_EQ(MoveFolderFor(L"D:\\done\\", L"C:\\w\\"), L"D:\\done\\");

    std::set<std::wstring> taken;
    // It looks at taken by reference, so names added or erased further down count in the next
    // call.
    auto exists = [&](const std::wstring& path) { return taken.count(path) != 0; };
    EXPECT_EQ(FreeNumberedName(L"D:\\m\\", L"a.avi", exists), L"D:\\m\\001 a.avi");
    EXPECT_EQ(FreeNumberedName(L"D:\\m\\", L"sub\\a.avi", exists), L"D:\\m\\sub\\001 a.avi");
    // Takes 001 to 999. The padding is a minimum width, so the next number is simply written with
    // four digits.
    for (int n = 1; n <= 999; ++n) {
        wchar_t number[8];
        swprintf(number, 8, L"%03d", n);
        taken.insert(L"D:\\m\\" + std::wstring(number) + L" a.avi");
    }
    EXPECT_EQ(FreeNumberedName(L"D:\\m\\", L"a.avi", exists), L"D:\\m\\1000 a.avi");
    // A gap is filled first: with 001 taken and 002 free again, 002 is chosen over 1000.
    taken.erase(L"D:\\m\\002 a.avi");
    EXPECT_EQ(FreeNumberedName(L"D:\\m\\", L"a.avi", exists), L"D:\\m\\002 a.avi");
}

}  // namespace
}  // namespace quendra::watch

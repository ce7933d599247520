/*
 * Drives WatchJobs and NoticeApplier against an in-memory file system and row list, and checks
 * which jobs and rows a series of change notices leaves behind. Each fixture test changes the fake
 * environment, applies notices by hand and compares the rows as "kind|state|file" lines. The fake
 * clock moves only when a test raises env.now, so the rules about notices within one second are
 * repeatable, and waits are recorded rather than slept. One stress test uses real threads instead,
 * and checks that rows and jobs still match one to one after all of them have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main/watch/tests/fake_watch.h"
#include "main/watch/watch_notices.h"

namespace quendra::watch {
namespace {

using test::FakeEnvironment;
using test::FakeRows;
using Lines = std::vector<std::wstring>;

// Ends with a backslash because Path() only appends the name. SetUp passes the root without one
// and the scan test passes it with one; both forms have to work.
const std::wstring kRoot = L"Z:\\見張り\\";
// The state text of a waiting job is two ideographic spaces, not an empty text, so an expected
// line has them between its bars.
const std::wstring kWaiting = L"\u3000\u3000";

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.AddFolder(L"Z:\\見張り");
        jobs.SetWatchRoot(L"Z:\\見張り", true);
    }
    std::wstring Path(const std::wstring& name) const { return kRoot + name; }
    // Expects a waiting job; a test with another state has to spell the line out, as the one for
    // RemoveAllJobs does.
    std::wstring Row(const std::wstring& kind, const std::wstring& file) const {
        return kind + L"|" + kWaiting + L"|" + file;
    }
    // Looks up file jobs only: the false asks for a job that is not a folder, and nullptr means
    // there is none.
    WatchJob* File(const std::wstring& name) { return jobs.FindJob(name, false); }

    FakeEnvironment env;
    FakeRows rows;
    // The order of these members matters: jobs holds on to env and rows, and notices to jobs, so
    // each has to be built before and destroyed after its user.
    WatchJobs jobs{env, rows};
    std::vector<unsigned> waits;
    NoticeApplier notices{jobs, [this](unsigned ms) { waits.push_back(ms); }};
};

TEST_F(NoticeTest, ScanListsVisibleEntriesDepthFirstWithFolderJobsWithoutRows) {
    env.AddFile(Path(L"a.avi"), 1234);
    env.AddFile(Path(L"隠し.avi"), 1, true);
    env.AddFolder(Path(L"sub"));
    env.AddFile(Path(L"sub\\b.avi"));
    env.AddFolder(Path(L"sub\\deep"));
    env.AddFile(Path(L"sub\\deep\\c.avi"));
    env.AddFile(Path(L"z.avi"));
    jobs.ScanExisting(kRoot);

    EXPECT_EQ(rows.Lines(), (Lines{Row(L"既存", L"a.avi"), Row(L"既存", L"b.avi"), Row(L"既存", L"c.avi"),
                                   Row(L"既存", L"z.avi")}));
    // Jobs() includes the folders, which have no rows: six jobs here against four rows. The
    // backslash is added only to mark folders in the comparison.
    std::vector<std::wstring> names;
    for (WatchJob* job : jobs.Jobs()) names.push_back(job->relName + (job->isFolder ? L"\\" : L""));
    EXPECT_EQ(names, (Lines{L"a.avi", L"sub\\", L"sub\\b.avi", L"sub\\deep\\", L"sub\\deep\\c.avi", L"z.avi"}));
    EXPECT_EQ(rows.rows[0].texts.size, L"1234 B");
    EXPECT_EQ(rows.rows[0].texts.modified, L"t86400");
    EXPECT_EQ(jobs.FindJob(L"sub\\deep", true)->fileName, L"");

    // Without sub-folders only the files directly in the folder.
    FakeRows flatRows;
    WatchJobs flat(env, flatRows);
    flat.SetWatchRoot(kRoot, false);
    flat.ScanExisting(kRoot);
    EXPECT_EQ(flatRows.Lines(), (Lines{Row(L"既存", L"a.avi"), Row(L"既存", L"z.avi")}));
}

// Unlike a scan, which passes over hidden files, a notice for a hidden file gives a job. A
// repeated added notice finds the job already there and adds no second row.
TEST_F(NoticeTest, AddedFilesQueueOnceHiddenOnesToo) {
    env.AddFile(Path(L"隠し.avi"), 5, true);
    notices.Apply(kNoticeAdded, L"隠し.avi");
    notices.Apply(kNoticeAdded, L"隠し.avi");
    notices.Apply(kNoticeAdded, L"新規.avi");  // gone again before the row reads it: no size
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"追加", L"隠し.avi"), Row(L"追加", L"新規.avi")}));
    EXPECT_EQ(rows.rows[0].texts.size, L"5 B");
    EXPECT_FALSE(rows.rows[1].texts.size.has_value());
    // -1 marks a size that could not be read, which keeps it apart from an empty file's 0.
    EXPECT_EQ(File(L"新規.avi")->size, -1);
}

TEST_F(NoticeTest, ModifiedRefreshesAtMostOncePerSecond) {
    env.AddFile(Path(L"a.avi"));
    notices.Apply(kNoticeAdded, L"a.avi");
    // Adding a file already updates its row, so the later counts are taken relative to this
    // figure.
    const int afterAdd = rows.updates;
    notices.Apply(kNoticeModified, L"a.avi");  // the same second as the added notice
    EXPECT_EQ(rows.updates, afterAdd);
    env.now += 1;
    // The first of the five falls in a new second and updates the row; the other four share that
    // second and are dropped, so the count rises by 1, not 5.
    for (int i = 0; i < 5; ++i) notices.Apply(kNoticeModified, L"a.avi");
    EXPECT_EQ(rows.updates, afterAdd + 1);
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"変更", L"a.avi")}));
    env.now += 1;
    env.AddFile(Path(L"a.avi"), 99);
    notices.Apply(kNoticeModified, L"A.AVI");  // case does not matter for the name
    EXPECT_EQ(rows.updates, afterAdd + 2);
    EXPECT_EQ(rows.rows[0].texts.size, L"99 B");
}

TEST_F(NoticeTest, RenamePairsAndTheSameSecondRule) {
    env.AddFile(Path(L"a.avi"));
    notices.Apply(kNoticeAdded, L"a.avi");
    // In the same second as the job's last notice the rename is ignored.
    notices.Apply(kNoticeRenamedOld, L"a.avi");
    notices.Apply(kNoticeRenamedNew, L"b.avi");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"追加", L"a.avi")}));

    env.now += 1;
    // The old name only marks the job as pending; the row changes when the new name arrives. The
    // lookup ignores case, so A.avi finds a.avi.
    notices.Apply(kNoticeRenamedOld, L"A.avi");
    env.Remove(Path(L"a.avi"));
    env.AddFile(Path(L"b.avi"));
    notices.Apply(kNoticeRenamedNew, L"b.avi");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"名変", L"b.avi")}));
    EXPECT_EQ(File(L"b.avi")->relName, L"b.avi");

    // A new name without a pending old name is used up and changes nothing.
    env.now += 1;
    // The clock has moved on, so it is the missing old name, not the same-second rule, that makes
    // this notice do nothing.
    notices.Apply(kNoticeRenamedNew, L"c.avi");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"名変", L"b.avi")}));
    EXPECT_EQ(jobs.JobCount(), 1u);
}

TEST_F(NoticeTest, PendingRenameOfARemovedJobIsForgotten) {
    env.AddFile(Path(L"a.avi"));
    notices.Apply(kNoticeAdded, L"a.avi");
    env.now += 1;
    notices.Apply(kNoticeRenamedOld, L"a.avi");
    // Removing the job must also drop the pending rename, or the next new name would be applied to
    // a job that no longer exists.
    notices.Apply(kNoticeRemoved, L"a.avi");
    notices.Apply(kNoticeRenamedNew, L"b.avi");
    EXPECT_TRUE(rows.rows.empty());
    EXPECT_EQ(jobs.JobCount(), 0u);
}

TEST_F(NoticeTest, RemovedFileGoesUnlessItsRunnerRuns) {
    env.AddFile(Path(L"a.avi"));
    env.AddFile(Path(L"b.avi"));
    notices.Apply(kNoticeAdded, L"a.avi");
    notices.Apply(kNoticeAdded, L"b.avi");
    // Set without UpdateRow, so the 実行 expected in the row below can only come from the refresh
    // made by the removal notice itself.
    File(L"b.avi")->state = JobState::Running;
    // The clock has not moved since the files were added: removals, unlike renames and
    // modifications, are not held back by the same-second rule.
    notices.Apply(kNoticeRemoved, L"A.AVI");
    notices.Apply(kNoticeRemoved, L"b.avi");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].texts.kind, L"削除");
    EXPECT_EQ(rows.rows[0].texts.state, L"実行");
    EXPECT_EQ(File(L"a.avi"), nullptr);
    notices.Apply(kNoticeRemoved, L"unknown.avi");  // no job: nothing
    EXPECT_EQ(jobs.JobCount(), 1u);
}

TEST_F(NoticeTest, RemovalWaitsWhileTheRunnerThreadStillHoldsTheJob) {
    env.AddFile(Path(L"a.avi"));
    notices.Apply(kNoticeAdded, L"a.avi");
    WatchJob* job = File(L"a.avi");
    job->state = JobState::Finished;
    // Finished alone does not release a job: while inUse is set, the runner thread may still touch
    // it, so the removal has to wait.
    job->inUse = true;
    int rounds = 0;
    // Needs an applier of its own because the wait callback must release the job. The flag is
    // cleared in the third wait, the next check finds it false, and so exactly three waits of 500
    // ms are recorded.
    NoticeApplier waiting(jobs, [&](unsigned ms) {
        waits.push_back(ms);
        if (++rounds == 3) job->inUse = false;  // the after-processing ends
    });
    waiting.Apply(kNoticeRemoved, L"a.avi");
    EXPECT_EQ(waits, (std::vector<unsigned>{500, 500, 500}));
    EXPECT_EQ(jobs.JobCount(), 0u);
    EXPECT_TRUE(rows.rows.empty());
}

TEST_F(NoticeTest, FolderAddedIsScannedOnceAndItsRemovalTakesTheJobsBelow) {
    env.AddFolder(Path(L"sub"));
    env.AddFile(Path(L"sub\\a.avi"));
    env.AddFile(Path(L"sub\\隠し.avi"), 1, true);
    // Shares the letters "sub" with the folder but not the backslash after them, so removing the
    // folder must leave it listed.
    env.AddFile(Path(L"subway.avi"));
    notices.Apply(kNoticeAdded, L"sub");  // a folder moved into the tree: its files as existing ones
    notices.Apply(kNoticeAdded, L"subway.avi");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"既存", L"a.avi"), Row(L"追加", L"subway.avi")}));
    // The stored name is relative to the watch root, not to the folder that was scanned; later
    // notices name files that way.
    EXPECT_EQ(File(L"sub\\a.avi")->relName, L"sub\\a.avi");

    // A removal named in another case leaves the jobs below alone (the prefix test keeps case).
    env.Remove(Path(L"sub"));
    notices.Apply(kNoticeRemoved, L"SUB");
    EXPECT_EQ(rows.rows.size(), 2u);
    notices.Apply(kNoticeRemoved, L"sub");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"追加", L"subway.avi")}));
    // The folder's own job stays, so the same folder added again is not scanned again.
    ASSERT_NE(jobs.FindJob(L"sub", true), nullptr);
    env.AddFolder(Path(L"sub"));
    env.AddFile(Path(L"sub\\again.avi"));
    notices.Apply(kNoticeAdded, L"sub");
    EXPECT_EQ(rows.rows.size(), 1u);
    // The skipped scan loses nothing for files that arrive with a notice of their own: this one is
    // added as usual.
    notices.Apply(kNoticeAdded, L"sub\\again.avi");
    EXPECT_EQ(rows.rows.size(), 2u);
}

TEST_F(NoticeTest, FolderRenameMovesTheJobsBelow) {
    env.AddFolder(Path(L"old"));
    env.AddFolder(Path(L"old\\in"));
    env.AddFile(Path(L"old\\in\\a.avi"));
    env.AddFile(Path(L"older.avi"));
    jobs.ScanExisting(kRoot);
    env.now += 1;
    env.Remove(Path(L"old"));
    env.AddFolder(Path(L"新"));
    notices.Apply(kNoticeRenamedOld, L"old");
    notices.Apply(kNoticeRenamedNew, L"新");
    WatchJob* folder = jobs.FindJob(L"新", true);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->kind, ChangeKind::RenamedNew);
    // Only the leading folder part is exchanged, at any depth: old\in\a.avi becomes 新\in\a.avi,
    // and the inner folder's job moves along.
    EXPECT_NE(File(L"新\\in\\a.avi"), nullptr);
    EXPECT_NE(jobs.FindJob(L"新\\in", true), nullptr);
    EXPECT_NE(File(L"older.avi"), nullptr);  // a name that only begins like the folder stays

    // A rename named in another case than the stored folder name leaves the jobs below alone.
    env.now += 1;
    env.Remove(Path(L"新"));
    env.AddFolder(Path(L"next"));
    notices.Apply(kNoticeRenamedOld, L"新\\IN");
    notices.Apply(kNoticeRenamedNew, L"next");
    EXPECT_NE(File(L"新\\in\\a.avi"), nullptr);
}

TEST_F(NoticeTest, TheMoveFolderAndTheDestinationInsideTheTreeNeverGiveJobs) {
    const std::wstring moveFolder = FolderInsideRoot(
        kRoot, kRoot + L"QuendraEnd\\",
        [this](const std::wstring& a, const std::wstring& b) { return env.SameNameIgnoringCase(a, b); });
    EXPECT_EQ(moveFolder, L"QuendraEnd\\");
    // The split destination inside the tree is kept out the same way: its pieces are the runner's output.
    jobs.SetExcludedFolders({moveFolder, L"", L"出力\\"});
    env.AddFolder(Path(L"QuendraEnd"));
    env.AddFile(Path(L"QuendraEnd\\a.avi"));
    env.AddFile(Path(L"QuendraEndless.avi"));
    env.AddFolder(Path(L"出力"));
    env.AddFile(Path(L"出力\\a.avi.001"));
    jobs.ScanExisting(kRoot);
    // The exclusion ignores case, covers the folder itself as well as what lies in it, and reaches
    // files in deeper folders, so none of these three notices gives a job.
    notices.Apply(kNoticeAdded, L"quendraend\\b.avi");
    notices.Apply(kNoticeAdded, L"QuendraEnd");
    notices.Apply(kNoticeAdded, L"出力\\sub\\b.avi.tcm");
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"既存", L"QuendraEndless.avi")}));

    EXPECT_EQ(FolderInsideRoot(kRoot, L"Z:\\他\\", [](const auto& a, const auto& b) { return a == b; }), L"");
    EXPECT_EQ(FolderInsideRoot(kRoot, kRoot, [](const auto& a, const auto& b) { return a == b; }), L"");
    // Neither path ends with a backslash here, yet the result does, so it can go straight into
    // SetExcludedFolders.
    EXPECT_EQ(
        FolderInsideRoot(L"Z:\\見張り", L"Z:\\見張り\\x\\y", [](const auto& a, const auto& b) { return a == b; }),
        L"x\\y\\");
}

TEST_F(NoticeTest, RemoveAllJobsWaitsForRunningJobs) {
    for (const wchar_t* name : {L"a.avi", L"b.avi", L"c.avi"}) {
        env.AddFile(Path(name));
        notices.Apply(kNoticeAdded, name);
    }
    env.AddFolder(Path(L"sub"));
    notices.Apply(kNoticeAdded, L"sub");
    WatchJob* running = File(L"b.avi");
    running->state = JobState::Running;
    // The state was set by hand, so the row needs this call to show 実行, which the check inside the
    // wait callback expects.
    jobs.UpdateRow(running);
    int rounds = 0;
    jobs.RemoveAllJobs([&](unsigned ms) {
        waits.push_back(ms);
        // Checked during every wait: the idle jobs have already gone by the first one, and only
        // the running job keeps its row.
        EXPECT_EQ(rows.Lines(), (Lines{L"追加|実行|b.avi"}));
        // The state changes in the second wait and the check after it lets the job go, which gives
        // two waits of 250 ms.
        if (++rounds == 2) {
            running->state = JobState::Finished;
        }
    });
    EXPECT_EQ(waits, (std::vector<unsigned>{250, 250}));
    EXPECT_EQ(rows.RowCount(), 0);
    EXPECT_EQ(jobs.JobCount(), 0u);
}

// The monitor adds, renames and removes jobs while a dispatcher starts them and runner threads
// change their states and rows: every change is one step, so no row ever points at a job that has
// gone, and each job that stays has exactly its one row (the sanitizers see the rest).
TEST(WatchJobsStress, RowsAndJobsStayOneToOneUnderThreads) {
    FakeEnvironment env;
    env.AddFolder(L"Z:\\w");
    constexpr int kFiles = 300;
    auto name = [](int i) { return L"f" + std::to_wstring(i) + L".bin"; };
    for (int i = 0; i < kFiles; ++i) env.AddFile(L"Z:\\w\\" + name(i));
    FakeRows rows;
    WatchJobs jobs(env, rows);
    jobs.SetWatchRoot(L"Z:\\w", false);
    // Ignores the requested time and sleeps briefly for real, so a removal waiting for a runner
    // gives it time to end without half a second per round.
    const Waiter sleep = [](unsigned) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    NoticeApplier notices(jobs, sleep);

    std::atomic<bool> monitorDone{false};
    std::thread monitor([&] {
        for (int i = 0; i < kFiles; ++i) notices.Apply(kNoticeAdded, name(i));
        for (int i = 0; i < kFiles; i += 3) notices.Apply(kNoticeRemoved, name(i));
        monitorDone = true;
    });
    std::vector<std::thread> runners;
    std::mutex runnersLock;
    // The dispatcher: one Waiting job at a time, marked under the rows' step, run on a thread of its own.
    std::thread dispatcher([&] {
        // Rounds that start nothing count too. The loop ends once the monitor is done and at least
        // 50 rounds have passed, so some jobs may still be Waiting; the checks below allow for
        // that.
        for (int round = 0; !monitorDone || round < 50; ++round) {
            WatchJob* started = nullptr;
            // Finding the job through its row and marking it inUse must be one step. Otherwise the
            // monitor could remove the job between the two and leave the pointer dangling.
            rows.Exclusive([&] {
                for (int row = 0; row < rows.RowCount() && !started; ++row) {
                    WatchJob* job = rows.RowJob(row);
                    std::lock_guard guard(job->lock);
                    if (job->state != JobState::Waiting) continue;
                    job->state = JobState::Preparing;
                    job->inUse = true;
                    started = job;
                }
            });
            if (!started) continue;
            std::lock_guard guard(runnersLock);
            // The pointer is captured by value because started is a local of this round, while the
            // thread outlives it.
            runners.emplace_back([&jobs, started] {
                {
                    std::lock_guard jobGuard(started->lock);
                    started->state = JobState::Running;
                }
                jobs.UpdateRow(started);
                {
                    std::lock_guard jobGuard(started->lock);
                    started->state = JobState::Finished;
                }
                jobs.UpdateRow(started);
                std::lock_guard jobGuard(started->lock);
                // Cleared last, after the final UpdateRow: from here on a waiting removal may take
                // the job away, so the runner must not use it again.
                started->inUse = false;
            });
        }
    });
    // The dispatcher is joined before the runners because it is still adding threads to the vector
    // until it ends.
    monitor.join();
    dispatcher.join();
    for (std::thread& runner : runners) runner.join();

    std::set<const WatchJob*> held;
    for (WatchJob* job : jobs.Jobs()) held.insert(job);
    std::set<const WatchJob*> shown;
    for (const auto& row : rows.rows) {
        EXPECT_TRUE(held.count(row.job)) << "a row of a job that has gone";
        EXPECT_TRUE(shown.insert(row.job).second) << "two rows of one job";
    }
    // Every row's job is held and none appears twice, so equal sizes mean that no job lacks its
    // row.
    EXPECT_EQ(shown.size(), held.size());
    // A removal that met a running job leaves it (with its row); every other removed job has gone.
    size_t kept = 0;
    for (const WatchJob* job : held) {
        if (job->kind != ChangeKind::Removed) continue;
        EXPECT_EQ(job->state, JobState::Finished);
        ++kept;
    }
    // The monitor removes every third index from 0 to 297, which is (300 + 2) / 3 = 100 files.
    // With 4 of them kept because they were running, 204 jobs remain.
    EXPECT_EQ(held.size(), static_cast<size_t>(kFiles - (kFiles + 2) / 3) + kept);
}

TEST(BelowFolderTest, PrefixRules) {
    EXPECT_TRUE(IsBelowFolder(L"sub\\a.avi", L"sub"));
    EXPECT_TRUE(IsBelowFolder(L"sub\\x\\a.avi", L"sub"));
    // A folder is not below itself; the name must go on with a backslash right after the folder's
    // name, which also rules out subway.
    EXPECT_FALSE(IsBelowFolder(L"sub", L"sub"));
    EXPECT_FALSE(IsBelowFolder(L"subway\\a.avi", L"sub"));
    EXPECT_FALSE(IsBelowFolder(L"SUB\\a.avi", L"sub"));
}

TEST_F(NoticeTest, TheDigestListAndRecoveryFilesOfAJobNeverGiveJobs) {
    jobs.ExcludeOutputs(L"", L"a.avi");
    // Recovery volumes match whatever the number of digits, and the ending's case is ignored. The
    // last name begins with .vol as well but does not end in .par2, so it is an ordinary file and
    // gets its row.
    for (const wchar_t* name : {L"a.avi.sha256", L"a.avi.PAR2", L"a.avi.vol0+1.par2", L"a.avi.vol00+10.par2",
                                L"a.avi.volume.txt"}) {
        env.AddFile(Path(name));
        notices.Apply(kNoticeAdded, name);
    }
    EXPECT_EQ(rows.Lines(), (Lines{Row(L"追加", L"a.avi.volume.txt")}));
}

}  // namespace
}  // namespace quendra::watch

// Sets made by the real QuendraRun.exe under Wine, refused or failing in quendra-restore: damaged
// sets, an existing restore file, a difference, an interrupted or concurrent run, a full or
// read-only folder, and what each leaves.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posix/tests/native_harness.h"
#include "posix/tests/wine_sets.h"
#include "posix/text_codes.h"

namespace quendra::posix::test {
namespace {

// Runs quendra-restore against copies of the suite's sets and checks three things: the exit code,
// the Japanese message, and what is left in the folders. CopyOfSet gives each test files of its
// own, so damaging, renaming or deleting them does not touch the sets shared by the suite. The
// damage cases come from a table that one test walks through. The tests of interrupted, concurrent
// and late-changed runs hold the restore after its first split file, look at or change the folders
// while it is stopped, then let it go on or end it.
struct Damage {
    const char* label;
    const char* set;
    // Edits the set in place, so it must be given a private copy. A plain function pointer is
    // enough because the lambdas in the table capture nothing.
    void (*apply)(const std::string& folder);
    int exitCode;
    const char* file;  // the file the message must name (suffix of the set name)
    const char* text;
};

// ASSERT_EQ returns from this helper only: a failed cut is recorded, but the calling test goes on
// with the uncut file.
void Truncate(const std::string& path, off_t size) {
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// The file the message must name is not always the one changed: an extra .004 is reported against
// .tcm, and a wrong size in .pwd against .003.
const Damage kDamages[] = {
    {"truncated piece", "plain", [](const std::string& f) { Truncate(At(f, ".002"), 1000); }, 3, ".002",
     "2 番目の分割ファイルのサイズが一致しません"},
    {"changed byte", "plain",
     [](const std::string& f) {
         std::vector<uint8_t> bytes = ReadFile(At(f, ".002"));
         // Flips one bit and keeps the length, so the size check passes and only the checksum can
         // find the change.
         bytes[4321] ^= 0x10;
         WriteFile(At(f, ".002"), bytes);
     },
     3, ".002", "2 番目の分割ファイルのチェックサムが一致しません"},
    {"changed byte, encrypted", "Auto",
     [](const std::string& f) {
         std::vector<uint8_t> bytes = ReadFile(At(f, ".001"));
         bytes[77] ^= 0x01;
         WriteFile(At(f, ".001"), bytes);
     },
     3, ".001", "1 番目の分割ファイルのチェックサムが一致しません"},
    {"missing middle piece", "plain", [](const std::string& f) { unlink(At(f, ".002").c_str()); }, 3, ".002",
     "分割ファイルが存在しません"},
    {"missing last piece", "Camellia", [](const std::string& f) { unlink(At(f, ".003").c_str()); }, 3, ".003",
     "分割ファイルが存在しません"},
    {"extra piece", "plain", [](const std::string& f) { WriteFile(At(f, ".004"), ReadFile(At(f, ".003"))); }, 3,
     ".tcm", "検査情報ファイルの内容に不備があります"},
    {"count line off", "plain",
     [](const std::string& f) {
         std::vector<uint8_t> bytes = ReadFile(At(f, ".tcm"));
         // The set has three pieces, so a count of 4 contradicts the rest of the file while its
         // length stays the same.
         bytes[0] = '4';
         WriteFile(At(f, ".tcm"), bytes);
     },
     3, ".tcm", "検査情報ファイルの内容に不備があります"},
    {"information file without entries", "plain", [](const std::string& f) { WriteText(At(f, ".tcm"), "0\r\n"); }, 3,
     ".tcm", "検査情報ファイルの内容に不備があります"},
    {"information file of random bytes", "plain",
     [](const std::string& f) { WriteFile(At(f, ".tcm"), RandomBytes(300, 5)); }, 3, ".tcm",
     "検査情報ファイルの内容に不備があります"},
    {"unknown cipher kind", "Camellia",
     [](const std::string& f) {
         std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
         // The sets are made with the kinds 0, 1 and 2, so 7 is none of them.
         bytes[0] = '7';
         WriteFile(At(f, ".pwd"), bytes);
     },
     3, ".pwd", "暗号の種類"},
    {"password file without size", "Blowfish",
     [](const std::string& f) {
         const std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
         const std::string text(bytes.begin(), bytes.end());
         // Replaces the last line only. The search starts at size - 3 to step over the closing
         // line end and finds the one before it; + 2 keeps that one. With "A\r\n123\r\n", 8
         // characters, it starts at 5, finds 1, keeps the first 3 and gives "A\r\n0\r\n". The file
         // has to end in "\r\n" for this.
         WriteText(At(f, ".pwd"), text.substr(0, text.rfind("\r\n", text.size() - 3) + 2) + "0\r\n");
     },
     3, ".pwd", "サイズがありません"},
    {"password file size too small", "Camellia",
     [](const std::string& f) {
         const std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
         const std::string text(bytes.begin(), bytes.end());
         // 1000 bytes is less than the first two pieces alone hold (2 * 1048576), so no length of
         // the last piece could fit it.
         WriteText(At(f, ".pwd"), text.substr(0, text.rfind("\r\n", text.size() - 3) + 2) + "1000\r\n");
     },
     3, ".003", "合いません"},
    {"short last piece without information file", "Camellia",
     [](const std::string& f) {
         // With .tcm present, a cut piece is reported as a size mismatch, as in the first entry.
         // Without it the case reaches the message expected here.
         unlink(At(f, ".tcm").c_str());
         Truncate(At(f, ".003"), 0);
     },
     3, ".003", "合いません"},
    {"piece cut inside a cipher block", "Blowfish",
     [](const std::string& f) {
         unlink(At(f, ".tcm").c_str());
         // Blowfish works in blocks of 8 bytes: 1001 is 125 blocks and one byte over.
         Truncate(At(f, ".002"), 1001);
     },
     3, ".002", "倍数"},
};

TEST_F(WineSets, DamagedSetsAreRefusedWithTheirMessageAndLeaveNoFile) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.label);
        TempDir scratch("傷");
        const std::string folder = CopyOfSet(damage.set);
        if (!made_[damage.set]) continue;  // already reported; there is nothing to damage
        const std::string moved = scratch / "set";
        // Several entries use the same set, and CopyOfSet writes into the same folder each time
        // without emptying it. Moving the copy away keeps one entry's damage, such as the added
        // .004, out of the next.
        ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
        damage.apply(moved);
        const std::string out = scratch / "out";
        for (const bool check : {false, true}) {
            std::vector<std::string> args{"--password", kPassword, moved + "/" + kName};
            // The two modes need different arguments, since --check together with -o is a usage
            // error (exit code 2). Both must refuse the set with the same code and message.
            if (check)
                args.push_back("--check");
            else
                args.insert(args.end(), {"--verify", "-o", out});
            const Outcome outcome = Restore(args);
            EXPECT_EQ(outcome.exitCode, damage.exitCode) << outcome.err;
            EXPECT_NE(outcome.err.find(kName + damage.file), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(damage.text), std::string::npos) << outcome.err;
            EXPECT_EQ(Listing(out), std::vector<std::string>{}) << "no restore file, no temporary file";
        }
    }
}

TEST_F(WineSets, CheckWritesNothing) {
    const std::string set = CopyOfSet("Auto");
    const std::vector<std::string> before = Listing(set);
    const Outcome good = Restore({"--check", "--password", kPassword, set + "/" + kName + ".001"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find("正常"), std::string::npos) << good.out;
    const Outcome wrong = Restore({"--check", "--password", "nope", set + "/" + kName + ".001"});
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;
    // Compares the names after both runs, so neither the good check nor the one with the wrong
    // password may add or remove a file.
    EXPECT_EQ(Listing(set), before);
    EXPECT_EQ(Restore({"--check", "-o", work_ / "x", set + "/" + kName}).exitCode, 2) << "--check writes nowhere";
}

TEST_F(WineSets, ExistingRestoreFileNeedsForce) {
    const std::string set = CopyOfSet("plain");
    const std::string out = work_ / "out";
    mkdir(out.c_str(), 0777);
    WriteText(out + "/" + kName, "older file");
    const Outcome refused = Restore({set + "/" + kName + ".001", "-o", out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("既に同一ファイルが存在します"), std::string::npos) << refused.err;
    // The refusal must come before the existing file is opened for writing, or its content would
    // be lost although the run failed.
    EXPECT_EQ(ReadFile(out + "/" + kName), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
    const Outcome forced = Restore({"--force", set + "/" + kName + ".001", "-o", out});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
}

TEST_F(WineSets, DeleteSetOnlyAfterAVerifiedJoin) {
    const std::string set = CopyOfSet("Camellia");
    // Without -o the file is restored beside the set, so the same folder shows both that the
    // pieces are gone and that the result stayed.
    const Outcome outcome = Restore({"--delete-set", "--password", kPassword, set + "/" + kName + ".001"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Listing(set), std::vector<std::string>{kName}) << "the pieces, .tcm, .pwd and .exe are gone";
    EXPECT_EQ(ReadFile(set + "/" + kName), source_);

    const std::string damaged = CopyOfSet("plain");
    // The last piece holds 3 bytes; cut to 1 it fails the check before anything is deleted.
    Truncate(At(damaged, ".003"), 1);
    const std::vector<std::string> before = Listing(damaged);
    EXPECT_EQ(Restore({"--delete-set", damaged + "/" + kName}).exitCode, 3);
    EXPECT_EQ(Listing(damaged), before);
}

// A split file changed after the join read it (the test build holds the restore after the first
// piece): the verification finds the difference, the run fails, --delete-set removes nothing and no
// restore file is left.
TEST_F(WineSets, VerificationFindsADifferenceAndTheSetStays) {
    for (const char* label : {"plain", "Camellia"}) {
        SCOPED_TRACE(label);
        const std::string set = CopyOfSet(label);
        const std::string out = work_ / (std::string("out-") + label);
        const std::vector<std::string> before = Listing(set);
        const pid_t child = fork();
        if (child == 0) {
            // Gives the child a session of its own, without the controlling terminal of the test
            // run.
            setsid();
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            // Set in the child only, after the fork, so that other runs started by the tests are
            // not held.
            setenv("QUENDRA_TEST_HOLD_AFTER_PIECE", "1", 1);
            // --verify is not given: --delete-set alone has to bring the verification with it.
            execl(QUENDRA_RESTORE_TEST_BUILD, QUENDRA_RESTORE_TEST_BUILD, "-q", "--delete-set", "--password",
                  kPassword.c_str(), (set + "/" + kName).c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves out the exit handlers and buffered output
            // copied from the test process; the parent then sees an exit instead of a stop and
            // fails the test.
            _exit(127);
        }
        int status = 0;
        // WUNTRACED makes the wait return when the child stops, not only when it ends. A stopped
        // child is not reaped, so it is waited for again after SIGCONT.
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        std::vector<uint8_t> first = ReadFile(At(set, ".001"));
        // The first piece is already joined, so the join itself cannot notice this change; only
        // reading the set again can.
        first[1000] ^= 0x5A;
        WriteFile(At(set, ".001"), first);
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        EXPECT_EQ(Listing(set), before) << "nothing of the set is removed";
        EXPECT_EQ(Listing(out), std::vector<std::string>{}) << "no restore file under any name";
    }
}

// quendra-restore started to stop itself once its first split file is joined; waits until it has.
pid_t StartHeld(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QUENDRA_RESTORE_TEST_BUILD};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return StartUntilStopped(argv, {"QUENDRA_TEST_HOLD_AFTER_PIECE=1"});
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    // The rest of the name differs between runs, so only the beginning is compared; rfind with
    // position 0 matches at the start and nowhere else.
    for (const std::string& name : Listing(folder))
        if (name.rfind("." + kName + ".restoring.", 0) == 0) names.push_back(name);
    return names;
}

// Holds the restore after its first split file, then ends it from outside.
TEST_F(WineSets, InterruptedRestoreLeavesNoFileUnderTheRestoredName) {
    const std::string set = CopyOfSet("Camellia");
    const std::string out = work_ / "out";
    // The order matters: SIGKILL cannot be caught, so its run leaves a file for the SIGTERM run to
    // find. Had that run not removed it, two would be counted.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t child = StartHeld({"-q", "--password", kPassword, set + "/" + kName, "-o", out});
        ASSERT_GT(child, 0);
        // The second run has removed the first one's, killed, before it made its own.
        EXPECT_EQ(Leftovers(out).size(), 1u) << "the join writes under a name of its own";
        EXPECT_FALSE(Exists(out + "/" + kName));
        const int status = Resume(child, signal);
        EXPECT_FALSE(Exists(out + "/" + kName));
        if (signal == SIGTERM) {
            // The signal is handled and turned into a normal exit with code 130, so the status
            // must not show a death by signal.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
            EXPECT_EQ(Leftovers(out).size(), 0u) << "a caught signal removes the temporary file";
        } else {
            EXPECT_EQ(Leftovers(out).size(), 1u) << "only a killed run leaves it";
        }
    }
    const Outcome again = Restore({"--password", kPassword, set + "/" + kName, "-o", out});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Listing(out), std::vector<std::string>{kName}) << "the next run removed the left-over";
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
}

// Two runs restoring one set into one folder at once: neither removes nor puts in place the other's
// unfinished file. The first to end puts its whole file in place; the second replaces it with its
// own whole file under --force, and without it refuses and leaves the first one's.
TEST_F(WineSets, TwoRunsAtOnceEachPutOnlyTheirOwnFileInPlace) {
    // The kernel's copy of plain data and the threaded decryption write in ways of their own.
    for (const SetKind& kind : {kKinds[0], kKinds[1]}) {
        for (const bool force : {true, false}) {
            SCOPED_TRACE(std::string(kind.label) + (force ? " --force" : ""));
            const std::string set = CopyOfSet(kind.label);
            // A folder for each combination, such as out-plain-f and out-plain; a file restored in
            // an earlier round would otherwise make the run without --force refuse.
            const std::string out = work_ / (std::string("out-") + kind.label + (force ? "-f" : ""));
            std::vector<std::string> args{"-q", "--verify", "--password", kPassword, set + "/" + kName, "-o", out};
            if (force) args.push_back("--force");
            const pid_t first = StartHeld(args);
            // Started while the first run is stopped but alive. Its clean-up must tell a living
            // run's file from one left by a killed run, and neither run finds a finished file yet.
            const pid_t second = StartHeld(args);
            ASSERT_GT(first, 0);
            ASSERT_GT(second, 0);
            EXPECT_EQ(Leftovers(out).size(), 2u);
            const int firstStatus = Resume(first);
            EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
            EXPECT_EQ(ReadFile(out + "/" + kName), source_);
            EXPECT_EQ(Leftovers(out).size(), 1u) << "the second run's file is still its own";
            const int secondStatus = Resume(second);
            EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == (force ? 0 : 1)) << secondStatus;
            EXPECT_EQ(ReadFile(out + "/" + kName), source_);
            // Holds for the refused run too: it must remove its own unfinished file before it
            // ends.
            EXPECT_EQ(Listing(out), std::vector<std::string>{kName});
        }
    }
}

TEST_F(WineSets, TooLittleRoomIsAWriteError) {
#if !defined(__linux__)
    GTEST_SKIP() << "the small volume is a Linux tmpfs";
#else
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small volume needs root";
    const std::string set = CopyOfSet("plain");
    const std::string small = work_ / "small";
    mkdir(small.c_str(), 0777);
    // The volume holds 1048576 bytes and the restored file needs 2097155, so it cannot fit.
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0);
    const Outcome outcome = Restore({set + "/" + kName, "-o", small});
    EXPECT_EQ(outcome.exitCode, 5) << outcome.err;
    EXPECT_NE(outcome.err.find("空き容量が足りません"), std::string::npos) << outcome.err;
    EXPECT_EQ(Listing(small), std::vector<std::string>{});
    // The checks since the mount are EXPECTs, which do not return, so this is reached even when
    // they fail and the work folder can be removed afterwards.
    umount(small.c_str());
#endif
}

// A set on a read-only folder, as on a CD or DVD (a read-only bind mount as root, a folder without
// write permission otherwise): nothing is written beside it; restored elsewhere, --delete-set cannot
// remove it, names each file that stays and fails with the write error while the restore stands.
TEST_F(WineSets, ReadOnlySetFolder) {
#if !defined(__linux__)
    GTEST_SKIP() << "the read-only folder is a Linux bind mount";
#else
    const std::string writable = CopyOfSet("Auto");
    std::string set = writable;
    // Root passes over the permission bits of a folder, so for root only a read-only mount stops
    // the writing.
    const bool root = geteuid() == 0;
    if (root) {
        set = work_ / "read-only";
        mkdir(set.c_str(), 0777);
        ASSERT_EQ(mount(writable.c_str(), set.c_str(), nullptr, MS_BIND, nullptr), 0);
        // Linux ignores MS_RDONLY when a bind mount is first made, hence this second call. MS_BIND
        // limits the change to this mount, and the file system below stays writable.
        ASSERT_EQ(mount(nullptr, set.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        ASSERT_EQ(chmod(writable.c_str(), 0555), 0);
    }
    // The destructor runs on every way out of the test body, before the fixture's work folder is
    // destroyed, which could not be emptied while read-only. folder is a reference, so the string
    // it names must be declared before undo.
    struct Undo {
        const std::string& folder;
        bool root;
        ~Undo() { root ? umount(folder.c_str()) : chmod(folder.c_str(), 0755); }
    } undo{root ? set : writable, root};
    const std::vector<std::string> before = Listing(set);
    const Outcome beside = Restore({"--password", kPassword, set + "/" + kName});
    EXPECT_EQ(beside.exitCode, 5) << beside.err;
    EXPECT_NE(beside.err.find("復元ファイルを作成できません: "), std::string::npos) << beside.err;
    // The English system text would begin with "Read-only" for the mount and "Permission" for the
    // folder mode; neither may appear.
    EXPECT_EQ(beside.err.find(root ? "Read-only" : "Permission"), std::string::npos)
        << "the system's text in the user's language";
    const std::string out = work_ / "out";
    // The join succeeds here and only the deletion fails, so exit code 5 does not mean that the
    // restored file is missing.
    const Outcome elsewhere = Restore({"--delete-set", "--password", kPassword, set + "/" + kName, "-o", out});
    EXPECT_EQ(elsewhere.exitCode, 5) << elsewhere.err;
    for (const char* suffix : {".001", ".002", ".003", ".tcm", ".pwd", ".sha256", ".exe"}) {
        EXPECT_NE(elsewhere.err.find(kName + suffix + ": 削除できません"), std::string::npos) << suffix;
    }
    // Searches both streams together, so the test does not fix which one carries the message.
    EXPECT_NE((elsewhere.out + elsewhere.err).find("復元しました"), std::string::npos) << "the restore is told";
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
    EXPECT_EQ(Listing(set), before);
#endif
}

}  // namespace
}  // namespace quendra::posix::test

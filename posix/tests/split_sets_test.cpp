// Sets made by quendra-split against the ones the real QuendraRun.exe makes under Wine from the same
// source and options, and restored by the NAME.exe they carry (under Wine) and by quendra-restore.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posix/tests/native_harness.h"
#include "posix/text_codes.h"

namespace quendra::posix::test {
namespace {

// Runs quendra-split as a child process and judges the sets it leaves by their files, their logs
// and what a restore makes of them. The suite first lets the Windows runner make one set per kind
// in a shared folder, next to the common source and password file. The tests then split into
// folders of their own and compare, restore or provoke failures. The shared source must stay
// unchanged, since later tests read it again. Without Wine the fixture skips its tests; the
// command line test at the end runs regardless.
const std::string kName = "分割 元.bin";
// The first two characters have different bytes in UTF-8 and in CP932, so a tool that took the
// password in the wrong encoding would derive another key.
const std::string kPassword = "秘密pass";
// A little over two megabytes, so that -s 1 gives three pieces with a shorter last one.
constexpr size_t kSourceBytes = 2 * 1048576 + 3;

// One kind of set in the terms of both tools: a number for the runner and a word for
// quendra-split. The label also names the folders and is the key into made_.
struct Kind {
    const char* label;
    int runnerKind;      // -1 plain
    // Null for a plain set; then neither a cipher nor a password file is passed.
    const char* cipher;  // quendra-split's --cipher
};
const Kind kKinds[] = {
    {"plain", -1, nullptr}, {"Auto", 0, "auto"}, {"Blowfish", 1, "blowfish"}, {"Camellia", 2, "camellia"}};

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The log's rows as (item, content), from its CP932 CR LF lines.
std::vector<std::pair<std::string, std::string>> LogRows(const std::string& path) {
    const std::string text = Text(ReadFile(path));
    std::vector<std::pair<std::string, std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // Text after the last CR LF is no complete row and is dropped.
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        const std::optional<std::wstring> wide = DecodeFileName(line);
        // A line that cannot be decoded becomes "?", which has no separator and is skipped below.
        const std::string utf8 = wide ? Utf8FromWide(*wide) : "?";
        const size_t middle = utf8.find("\",\"");
        if (utf8.size() < 2 || middle == std::string::npos) continue;
        // Cuts off the outer quotes. For "ab","cd" the size is 9 and the middle 3: the item is 2
        // characters from 1, the content 9 - 3 - 4 = 2 characters from 6.
        rows.emplace_back(utf8.substr(1, middle - 1), utf8.substr(middle + 3, utf8.size() - middle - 4));
    }
    return rows;
}

// Rows whose content tells nothing of this machine (paths, times, free space, buffer size).
bool Comparable(const std::string& item) {
    // Spelled in half-width katakana as the log has them, since the match is exact. For other rows
    // the test compares just the item.
    for (const char* same : {"ﾌｧｲﾙｻｲｽﾞ", "分割ｻｲｽﾞ", "暗号化", "出力ｻｲｽﾞ", "ﾁｪｯｸｻﾑ"})
        if (item == same) return true;
    return false;
}

class SplitSets : public ::testing::Test {
protected:
    // Runs once for the suite, because each set needs a run under Wine. Without Wine root_ stays
    // null.
    static void SetUpTestSuite() {
        if (!WineAvailable()) return;
        root_ = std::make_unique<TempDir>("分割");
        source_ = RandomBytes(kSourceBytes, 23);
        WriteFile(*root_ / kName, source_);
        WriteText(*root_ / "pw.txt", kPassword + "\n");
        for (const Kind& kind : kKinds) {
            const std::string folder = *root_ / (std::string("runner-") + kind.label);
            mkdir(folder.c_str(), 0777);
            // The result is only recorded here. The test that compares the sets asserts it for
            // each kind, so a failed runner does not stop the tests that need no runner set.
            made_[kind.label] = SplitWithRunner(*root_ / kName, folder, 1, kind.runnerKind, kPassword, "-b -l -v");
        }
    }
    // Removes the shared folder when the suite ends, and not as late as the destruction of the
    // statics.
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        // Skipping here keeps the test bodies from running, which would otherwise use the null
        // root_.
        if (!WineAvailable()) GTEST_SKIP() << "no Windows build or Wine";
    }

    // Splits the shared source into pieces of one megabyte with the restore tool of the Windows
    // build, so that the tool in the set can match the runner's. The options in more come last.
    static Outcome SplitInto(const std::string& folder, const Kind& kind, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"-s", "1",   "--restore-tool", RestoreToolOfBuild(), *root_ / kName,
                                      "-o", folder};
        if (kind.cipher) args.insert(args.end(), {"--cipher", kind.cipher, "--password-file", *root_ / "pw.txt"});
        args.insert(args.end(), more.begin(), more.end());
        return Split(args);
    }

    static std::unique_ptr<TempDir> root_;
    static std::vector<uint8_t> source_;
    static std::map<std::string, bool> made_;
    // Not static: gtest makes a new fixture object for each test, so each one starts with an empty
    // folder.
    TempDir work_{"作業"};
};

std::unique_ptr<TempDir> SplitSets::root_;
std::vector<uint8_t> SplitSets::source_;
std::map<std::string, bool> SplitSets::made_;

TEST_F(SplitSets, SameSetAsTheRunnerByteForByte) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        ASSERT_TRUE(made_[kind.label]);
        const std::string runner = *root_ / (std::string("runner-") + kind.label);
        const std::string ours = work_ / kind.label;
        mkdir(ours.c_str(), 0777);  // as the runner's was: the log then names it
        const Outcome split = SplitInto(ours, kind);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        EXPECT_EQ(split.err, "");
        // Asserted before the contents, because the loop below reads the runner's names from both
        // folders.
        ASSERT_EQ(Listing(ours), Listing(runner));
        for (const std::string& name : Listing(runner)) {
            // The log holds paths and times, which differ between two runs, so it is compared row
            // by row further down.
            if (name == kName + ".log") continue;
            EXPECT_EQ(ReadFile(ours + "/" + name), ReadFile(runner + "/" + name)) << name;
        }
        const auto ourRows = LogRows(ours + "/" + kName + ".log");
        const auto runnerRows = LogRows(runner + "/" + kName + ".log");
        // The loop uses one index for both lists, so their lengths have to agree first.
        ASSERT_EQ(ourRows.size(), runnerRows.size());
        for (size_t i = 0; i < ourRows.size(); ++i) {
            EXPECT_EQ(ourRows[i].first, runnerRows[i].first) << i;
            if (Comparable(ourRows[i].first)) {
                EXPECT_EQ(ourRows[i].second, runnerRows[i].second) << ourRows[i].first;
            }
        }
        // The last row holds the result; rfind from position 0 tests whether it begins with the
        // word for success.
        EXPECT_EQ(ourRows.back().second.rfind("正常 ", 0), 0u) << ourRows.back().second;
    }
}

// The set goes to Windows users: its own NAME.exe restores it under Wine, and so does quendra-restore.
TEST_F(SplitSets, RestoredByItsOwnToolAndByQuendraRestore) {
    // The Windows tool gets its password file in CP932 with a CR LF ending, while quendra-restore
    // gets the same password in UTF-8 on its command line. Both must arrive at the same key.
    const std::string cp932 = EncodeCodePage(*WideFromUtf8(kPassword), "CP932");
    WriteText(work_ / "pw932.txt", cp932 + "\r\n");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const std::string set = work_ / kind.label;
        ASSERT_EQ(SplitInto(set, kind, {"--no-log"}).exitCode, 0);
        const std::string out = work_ / (std::string("tool-") + kind.label);
        mkdir(out.c_str(), 0777);
        // The program is named by its path on this system, but the paths among its arguments are
        // turned into Windows ones, since the tool itself reads them.
        std::vector<std::string> tool{set + "/" + kName + ".exe", "-s", "-v"};
        if (kind.cipher) tool.insert(tool.end(), {"-pf", WindowsPath(work_ / "pw932.txt")});
        tool.insert(tool.end(), {"-o", WindowsPath(out) + "\\"});
        const Outcome restored = RunWindows(tool);
        // The Windows tool reports a good restore with 1, where quendra-restore ends with 0.
        EXPECT_EQ(restored.exitCode, 1) << restored.err;
        EXPECT_EQ(ReadFile(out + "/" + kName), source_);

        const std::string native = work_ / (std::string("native-") + kind.label);
        // Names the set by the name of the file alone, without the ending of a piece.
        const Outcome again = Restore({"--verify", "--password", kPassword, set + "/" + kName, "-o", native});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(ReadFile(native + "/" + kName), source_);
    }
}

// A small file is copied as it is, beside nothing else but its log; with --no-copy-small it is split.
TEST_F(SplitSets, SmallFileAsItIsAndOptionsThatLeaveFilesOut) {
    const std::string small = work_ / "小.txt";
    WriteText(small, "small file");
    const Outcome copied = Split({small, "-o", work_ / "out"});
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    // No .001, no restore information and no restore tool: the copy can be used directly.
    EXPECT_EQ(Listing(work_ / "out"), (std::vector<std::string>{"小.txt", "小.txt.log"}));
    EXPECT_EQ(Text(ReadFile(work_ / "out/小.txt")), "small file");

    const Outcome split =
        Split({"--no-copy-small", "--no-restore-tool", "--no-log", "--no-verify", small, "-o", work_ / "split"});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    // The same ten bytes now make a set of a single piece, with its restore information.
    EXPECT_EQ(Listing(work_ / "split"), (std::vector<std::string>{"小.txt.001", "小.txt.sha256", "小.txt.tcm"}));
    const Outcome bare =
        Split({"--no-copy-small", "--no-restore-tool", "--no-info", "--no-log", small, "-o", work_ / "bare"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    // --no-info leaves out both the .sha256 and the .tcm file.
    EXPECT_EQ(Listing(work_ / "bare"), (std::vector<std::string>{"小.txt.001"}));
}

// Pieces of an earlier, longer set of the name would be joined into the restored file; its password
// file would make the new plain set look encrypted. They go; files the runner never names stay.
TEST_F(SplitSets, RemovesWhatAnOlderSetOfTheNameLeft) {
    const std::string set = work_ / "set";
    mkdir(set.c_str(), 0777);
    // The new set has three pieces, so .004 and .1000 are old ones. A fourth digit is used only
    // from 1000 on, so .0005 with its leading zero is no piece name, and neither is .4x.
    for (const char* suffix : {".004", ".1000", ".pwd", ".0005", ".4x"}) WriteText(set + "/" + kName + suffix, "old");
    const Outcome split = SplitInto(set, kKinds[0]);
    EXPECT_EQ(split.exitCode, 0) << split.err;
    for (const char* gone : {".004", ".1000", ".pwd"}) EXPECT_FALSE(Exists(set + "/" + kName + gone)) << gone;
    for (const char* kept : {".0005", ".4x"}) {
        EXPECT_TRUE(Exists(set + "/" + kName + kept)) << kept;
        unlink((set + "/" + kName + kept).c_str());  // a restore would take them for pieces 4 and 5
    }
    // No password is given, so this also shows that the new set no longer looks encrypted. The
    // comparison after it would show an old piece joined to the end.
    const Outcome restored = Restore({set + "/" + kName, "-o", work_ / "out"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(ReadFile(work_ / "out" + "/" + kName), source_);
}

// A split that cannot finish leaves no set that looks whole: only its log, which says why.
TEST_F(SplitSets, FailuresLeaveNoSet) {
    // In the last case the pieces would be larger than the source, so the file would be copied
    // under its own name into its own folder, onto itself.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        const char* text;
    } const cases[] = {
        {"missing source", {work_ / "無い.bin", "-o", work_ / "a"}, 1, "処理ファイルが存在しません"},
        {"missing restore tool",
         {"--restore-tool", work_ / "無い.exe", "-s", "1", *root_ / kName, "-o", work_ / "b"},
         5,
         "復元ツールが存在しません"},
        {"output over the source",
         {"--no-log", *root_ / kName, "-o", root_->Path(), "-s", "4"},
         1,
         "処理ファイルそのもの"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The listing is taken for each case, so a file that a failed split left beside the shared
        // source shows at the case that made it.
        const std::vector<std::string> before = Listing(root_->Path());
        const Outcome outcome = Split(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
        EXPECT_EQ(Listing(root_->Path()), before);
        EXPECT_EQ(ReadFile(*root_ / kName), source_);
    }
    // With the restore tool missing the run got far enough to open its log, and that alone may
    // remain.
    EXPECT_EQ(Listing(work_ / "b"), std::vector<std::string>{kName + ".log"});
    const auto rows = LogRows(work_ / "b" + "/" + kName + ".log");
    ASSERT_FALSE(rows.empty());
    // The row before the result holds the error.
    EXPECT_EQ(rows[rows.size() - 2].first, "ｴﾗｰ");
    EXPECT_EQ(rows.back().second.rfind("異常 ", 0), 0u) << rows.back().second;
}

// The run holds after its first split file: the source then changes under it, or the run is
// interrupted. Either way the set goes; its log says why.
TEST_F(SplitSets, ChangedSourceOrInterruptedRunLeavesNoSet) {
    // Signal 0 stands for the case that changes the source instead of interrupting the run.
    struct Case {
        const char* label;
        int signal;
        int exitCode;
        const char* word;
    } const cases[] = {{"changed source", 0, 1, "異常 "}, {"interrupted", SIGINT, 130, "中止 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A folder and a copy of the source for each case, because one case changes the source and
        // the shared one must stay as it is.
        TempDir scratch("保留");
        const std::string source = scratch / kName;
        WriteFile(source, source_);
        const std::string out = scratch / "set";
        const pid_t held =
            StartUntilStopped({QUENDRA_SPLIT_HELD_PROGRAM, "-q", "-s", "1", "--cipher", "camellia", "--password-file",
                               *root_ / "pw.txt", "--restore-tool", RestoreToolOfBuild(), source, "-o", out});
        ASSERT_GT(held, 0);
        // The program stops itself after the first output, so this piece must exist now. The
        // listing at the end then shows that it was removed, and not just never written.
        EXPECT_TRUE(Exists(out + "/" + kName + ".001"));
        // One byte is added while the program is stopped, so the change falls between its first
        // piece and the rest.
        if (c.signal == 0) {
            std::vector<uint8_t> grown = source_;
            grown.push_back(0x5a);
            WriteFile(source, grown);
        }
        const int status = Resume(held, c.signal);
        // The run has to end by itself even when interrupted, with 128 + 2 = 130 for SIGINT. Being
        // killed by the signal would fail WIFEXITED, and would leave no chance to clean up.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        EXPECT_EQ(Listing(out), std::vector<std::string>{kName + ".log"});
        const auto rows = LogRows(out + "/" + kName + ".log");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().second.rfind(c.word, 0), 0u) << rows.back().second;
    }
}

TEST_F(SplitSets, FullDiskEndsWithAWriteErrorAndNoSet) {
#if !defined(__linux__)
    GTEST_SKIP() << "the small volume is a Linux tmpfs";
#else
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small volume needs root";
    const std::string small = work_ / "small";
    mkdir(small.c_str(), 0777);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m"), 0);
    // Room for the source and a megabyte more, as the free-space check asks, but not for the tool too.
    WriteFile(work_ / "tool.exe", RandomBytes(2 * 1048576, 3));
    // The source has 2097155 bytes and the tool 2097152, together 3 more than the 4194304 of the
    // volume, so the disk fills up during the run and not at the check before it.
    const Outcome outcome = Split({"--restore-tool", work_ / "tool.exe", *root_ / kName, "-o", small, "-s", "1"});
    EXPECT_EQ(outcome.exitCode, 5) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(ENOSPC)), std::string::npos) << outcome.err;
    // Accepts a log or an empty folder, since the log may not have found room either.
    for (const std::string& name : Listing(small)) EXPECT_EQ(name, kName + ".log");
    // Has to come before work_ is destroyed, because a folder with a volume mounted on it cannot
    // be removed. No ASSERT stands between the mount and this line, so it is reached after failed
    // checks too.
    umount(small.c_str());
#endif
}

// A plain TEST without the fixture, as nothing here needs Wine or the shared source.
TEST(QuendraSplit, CommandLineAndHelp) {
    const Outcome version = Split({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quendra-split 2.2.3.10\n");
    const Outcome help = Split({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("130"), std::string::npos);
    struct Case {
        // The file "a" does not have to exist: these command lines are refused with 2 before a
        // source is looked at, where a missing source would give 1.
        std::vector<std::string> args;
        const char* text;
    } const cases[] = {
        {{}, "分割するファイル"},
        {{"-s", "0", "a"}, "分割サイズ"},
        {{"-s", "65537", "a"}, "分割サイズ"},
        {{"--cipher", "des", "a"}, "暗号"},
        {{"--password-file", "p", "a"}, "--cipher"},
        {{"--cipher", "auto", "a"}, "パスワードを読めません"},  // no terminal to ask on
    };
    for (const Case& c : cases) {
        const Outcome outcome = Split(c.args);
        EXPECT_EQ(outcome.exitCode, 2) << c.text;
        EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
    }
}

}  // namespace
}  // namespace quendra::posix::test

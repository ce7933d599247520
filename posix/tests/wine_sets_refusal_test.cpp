// Sets made by the real QuendraRun.exe under Wine, restored (or refused) by quendra-restore.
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
#include "posix/text_codes.h"

namespace quendra::posix::test {
namespace {

const std::string kName = "映像 テスト.bin";
const std::string kPassword = "秘密pass";
constexpr size_t kSourceBytes = 2 * 1048576 + 3;  // three pieces of 1 MiB, the last one of 3 bytes

struct SetKind {
    const char* label;
    int kind;  // -1 plain, else the cipher kind
};
const SetKind kKinds[] = {{"plain", -1}, {"Auto", 0}, {"Blowfish", 1}, {"Camellia", 2}};

// The sets are made once for all tests: the runner under Wine is the slow part.
class WineSets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!WineAvailable()) return;
        root_ = std::make_unique<TempDir>("セット");
        source_ = RandomBytes(kSourceBytes, 14);
        WriteFile(*root_ / kName, source_);
        for (const SetKind& kind : kKinds) {
            const std::string folder = *root_ / kind.label;
            mkdir(folder.c_str(), 0777);
            made_[kind.label] = SplitWithRunner(*root_ / kName, folder, 1, kind.kind, kPassword);
        }
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        if (!WineAvailable()) GTEST_SKIP() << "no Windows build or Wine";
    }

    // A copy of a made set in a folder of the test's own.
    std::string CopyOfSet(const std::string& label) {
        EXPECT_TRUE(made_[label]) << label;
        const std::string folder = work_ / label;
        mkdir(folder.c_str(), 0777);
        for (const std::string& name : Listing(*root_ / label))
            WriteFile(folder + "/" + name, ReadFile(*root_ / label + "/" + name));
        return folder;
    }

    static std::unique_ptr<TempDir> root_;
    static std::vector<uint8_t> source_;
    static std::map<std::string, bool> made_;
    TempDir work_{"作業"};
};

std::unique_ptr<TempDir> WineSets::root_;
std::vector<uint8_t> WineSets::source_;
std::map<std::string, bool> WineSets::made_;

TEST_F(WineSets, EachCipherRestoresByteForByte) {
    for (const SetKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const std::string set = CopyOfSet(kind.label);
        for (const bool verify : {false, true}) {
            const std::string out = work_ / (std::string("out-") + kind.label + (verify ? "-v" : ""));
            std::vector<std::string> args{set + "/" + kName + ".001", "-o", out};
            if (kind.kind >= 0) args.insert(args.begin(), "--password=" + kPassword);
            if (verify) args.push_back("--verify");
            const Outcome outcome = Restore(args);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(ReadFile(out + "/" + kName), source_);
            EXPECT_EQ(Listing(out), std::vector<std::string>{kName});
        }
    }
}

TEST_F(WineSets, PasswordFromFileStandardInputAndOtherNamingsOfTheSet) {
    const std::string set = CopyOfSet("Camellia");
    WriteText(work_ / "pw.txt", kPassword + "\r\nsecond line\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"--password-file", work_ / "pw.txt", set + "/" + kName + ".tcm"}, ""},
        {{"--password-file=-", set + "/" + kName}, kPassword + "\n"},
        {{"-q", "--password", kPassword, set + "/" + kName + ".003"}, ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string out = work_ / ("out" + std::to_string(round++));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out});
        const Outcome outcome = Restore(args, c.input);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(ReadFile(out + "/" + kName), source_);
    }
}

TEST_F(WineSets, WrongOrMissingPasswordIsRefused) {
    const std::string set = CopyOfSet("Blowfish");
    for (const std::vector<std::string>& password :
         {std::vector<std::string>{"--password", "秘密pasS"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = password;
        args.insert(args.end(), {set + "/" + kName + ".001", "-o", work_ / "out"});
        const Outcome outcome = Restore(args);
        EXPECT_EQ(outcome.exitCode, 4);
        EXPECT_NE(outcome.err.find(kName + ".pwd"), std::string::npos) << outcome.err;
        EXPECT_FALSE(Exists(work_ / "out" + "/" + kName));
    }
    const Outcome wrong = Restore({"--password", "x", set + "/" + kName, "-o", work_ / "out"});
    EXPECT_NE(wrong.err.find("パスワードが一致しません"), std::string::npos) << wrong.err;
}

// The check text covers the first 32 bytes of a key text, the Blowfish key all of it: with a set's
// password of 16 double-byte characters, one character more used to pass the check and restore
// garbage (verified as good, since the verification encrypts with the same wrong key).
TEST_F(WineSets, OnlyTheWholePasswordRestores) {
    const std::string password = "十六文字の長いパスワードです。一";
    const std::string set = work_ / "set";
    mkdir(set.c_str(), 0777);
    ASSERT_TRUE(SplitWithRunner(*root_ / kName, set, 1, 1, password));
    struct Case {
        std::string password;
        int exitCode;
        const char* text;
    } const cases[] = {
        {password + "x", 4, "パスワードが長すぎます (16 文字まで)"},
        {password.substr(0, password.size() / 2), 4, "パスワードが一致しません"},
        {password, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string out = work_ / "out";
        const Outcome outcome = Restore({"--verify", "--password", c.password, set + "/" + kName, "-o", out});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
        if (c.exitCode == 0)
            EXPECT_EQ(ReadFile(out + "/" + kName), source_);
        else
            EXPECT_EQ(Listing(out), std::vector<std::string>{});
    }
}

struct Damage {
    const char* label;
    const char* set;
    void (*apply)(const std::string& folder);
    int exitCode;
    const char* file;  // the file the message must name (suffix of the set name)
    const char* text;
};

std::string At(const std::string& folder, const char* suffix) {
    return folder + "/" + kName + suffix;
}

void Truncate(const std::string& path, off_t size) {
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

const Damage kDamages[] = {
    {"truncated piece", "plain", [](const std::string& f) { Truncate(At(f, ".002"), 1000); }, 3, ".002",
     "2 番目の分割ファイルのサイズが一致しません"},
    {"changed byte", "plain",
     [](const std::string& f) {
         std::vector<uint8_t> bytes = ReadFile(At(f, ".002"));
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
         bytes[0] = '7';
         WriteFile(At(f, ".pwd"), bytes);
     },
     3, ".pwd", "暗号の種類"},
    {"password file without size", "Blowfish",
     [](const std::string& f) {
         const std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
         const std::string text(bytes.begin(), bytes.end());
         WriteText(At(f, ".pwd"), text.substr(0, text.rfind("\r\n", text.size() - 3) + 2) + "0\r\n");
     },
     3, ".pwd", "サイズがありません"},
    {"password file size too small", "Camellia",
     [](const std::string& f) {
         const std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
         const std::string text(bytes.begin(), bytes.end());
         WriteText(At(f, ".pwd"), text.substr(0, text.rfind("\r\n", text.size() - 3) + 2) + "1000\r\n");
     },
     3, ".003", "合いません"},
    {"short last piece without information file", "Camellia",
     [](const std::string& f) {
         unlink(At(f, ".tcm").c_str());
         Truncate(At(f, ".003"), 0);
     },
     3, ".003", "合いません"},
    {"piece cut inside a cipher block", "Blowfish",
     [](const std::string& f) {
         unlink(At(f, ".tcm").c_str());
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
        ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
        damage.apply(moved);
        const std::string out = scratch / "out";
        for (const bool check : {false, true}) {
            std::vector<std::string> args{"--password", kPassword, moved + "/" + kName};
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
    EXPECT_EQ(ReadFile(out + "/" + kName), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
    const Outcome forced = Restore({"--force", set + "/" + kName + ".001", "-o", out});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
}

TEST_F(WineSets, DeleteSetOnlyAfterAVerifiedJoin) {
    const std::string set = CopyOfSet("Camellia");
    const Outcome outcome = Restore({"--delete-set", "--password", kPassword, set + "/" + kName + ".001"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Listing(set), std::vector<std::string>{kName}) << "the pieces, .tcm, .pwd and .exe are gone";
    EXPECT_EQ(ReadFile(set + "/" + kName), source_);

    const std::string damaged = CopyOfSet("plain");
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
            setsid();
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("QUENDRA_TEST_HOLD_AFTER_PIECE", "1", 1);
            execl(QUENDRA_RESTORE_TEST_BUILD, QUENDRA_RESTORE_TEST_BUILD, "-q", "--delete-set", "--password",
                  kPassword.c_str(), (set + "/" + kName).c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        std::vector<uint8_t> first = ReadFile(At(set, ".001"));
        first[1000] ^= 0x5A;
        WriteFile(At(set, ".001"), first);
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        EXPECT_EQ(Listing(set), before) << "nothing of the set is removed";
        EXPECT_EQ(Listing(out), std::vector<std::string>{}) << "no restore file under any name";
    }
}

// The golden set, made with OpenSSL's tool and not with the project's writer, restores byte for byte.
TEST(QuendraRestore, RestoresTheGoldenSets) {
    const std::string golden = std::string(QUENDRA_SOURCE_DIR) + "/restore/tests/golden";
    const std::vector<uint8_t> original = ReadFile(golden + "/original.txt");
    TempDir work("黄金");
    for (const std::string folder : {"", "/one-piece", "/one-piece-blowfish", "/one-piece-camellia"}) {
        SCOPED_TRACE(folder);
        const std::string set = work / ("set" + (folder.empty() ? std::string("-two-pieces") : folder.substr(1)));
        const std::string out = set + "-out";
        mkdir(set.c_str(), 0777);
        for (const std::string& name : Listing(golden + folder)) {
            if (name.rfind("黄金.txt.", 0) == 0) WriteFile(set + "/" + name, ReadFile(golden + folder + "/" + name));
        }
        // one-piece/ goes with the set's own password file.
        if (!Exists(set + "/黄金.txt.pwd")) WriteFile(set + "/黄金.txt.pwd", ReadFile(golden + "/黄金.txt.pwd"));
        const Outcome outcome = Restore({"--verify", "--password", "golden12", set + "/黄金.txt.001", "-o", out});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(ReadFile(out + "/黄金.txt"), original);
    }
}

TEST_F(WineSets, CodePage932NamesComeOutAsUtf8) {
    const std::string set = CopyOfSet("Auto");
    // The set as a Windows medium may hold it: the file names in CP932 bytes.
    const std::string cp932 = EncodeCodePage(*WideFromUtf8(kName), "CP932");
    for (const std::string& name : Listing(set)) {
        const std::string suffix = name.substr(kName.size());
        ASSERT_EQ(rename((set + "/" + name).c_str(), (set + "/" + cp932 + suffix).c_str()), 0);
    }
    const Outcome outcome = Restore({"--password", kPassword, set + "/" + cp932 + ".001", "-o", work_ / "out"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Listing(work_ / "out"), std::vector<std::string>{kName});
    EXPECT_EQ(ReadFile(work_ / "out" + "/" + kName), source_);
}

// quendra-restore started to stop itself once its first split file is joined; waits until it has.
pid_t StartHeld(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QUENDRA_RESTORE_TEST_BUILD};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return StartUntilStopped(argv, {"QUENDRA_TEST_HOLD_AFTER_PIECE=1"});
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : Listing(folder))
        if (name.rfind("." + kName + ".restoring.", 0) == 0) names.push_back(name);
    return names;
}

// Holds the restore after its first split file, then ends it from outside.
TEST_F(WineSets, InterruptedRestoreLeavesNoFileUnderTheRestoredName) {
    const std::string set = CopyOfSet("Camellia");
    const std::string out = work_ / "out";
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
            const std::string out = work_ / (std::string("out-") + kind.label + (force ? "-f" : ""));
            std::vector<std::string> args{"-q", "--verify", "--password", kPassword, set + "/" + kName, "-o", out};
            if (force) args.push_back("--force");
            const pid_t first = StartHeld(args);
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
            EXPECT_EQ(Listing(out), std::vector<std::string>{kName});
        }
    }
}

// -o - pipes the restored data on (into tar, a player): a damaged split file is found before any
// byte goes out, and the results go to standard error.
TEST_F(WineSets, StandardOutputCarriesOnlyTheData) {
    const std::string whole(source_.begin(), source_.end());
    for (const char* label : {"plain", "Camellia"}) {
        SCOPED_TRACE(label);
        const std::string set = CopyOfSet(label);
        const Outcome restored = Restore({"--password", kPassword, set + "/" + kName, "-o", "-"});
        EXPECT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_TRUE(restored.out == whole) << restored.out.size() << " bytes";
        EXPECT_NE(restored.err.find("復元しました: 標準出力"), std::string::npos) << restored.err;
        EXPECT_EQ(Listing(set).size(), Listing(*root_ / label).size()) << "nothing written beside the set";

        std::vector<uint8_t> last = ReadFile(At(set, ".003"));
        last[0] ^= 0x01;
        WriteFile(At(set, ".003"), last);
        const Outcome damaged = Restore({"-q", "--password", kPassword, set + "/" + kName, "-o", "-"});
        EXPECT_EQ(damaged.exitCode, 3) << damaged.err;
        EXPECT_EQ(damaged.out.size(), 0u) << "the checksums are checked before the data go out";
        ASSERT_EQ(unlink(At(set, ".tcm").c_str()), 0);
        const Outcome listed = Restore({"-q", "--password", kPassword, set + "/" + kName, "-o", "-"});
        EXPECT_EQ(listed.exitCode, 3) << listed.err;
        EXPECT_EQ(listed.out.size(), 0u) << "without NAME.tcm the digests are checked first";
    }
    const Outcome verify = Restore({"--verify", *root_ / "plain" + "/" + kName, "-o", "-"});
    EXPECT_EQ(verify.exitCode, 2);
    EXPECT_NE(verify.err.find("--verify"), std::string::npos) << verify.err;
}

// A set's name can hold what a terminal takes as commands; every message shows them escaped.
TEST_F(WineSets, NamesReachTheTerminalEscaped) {
    const std::string set = CopyOfSet("plain");
    const std::string crafted = "a\x1b]0;title\x07\x1b[2J\nb.bin";
    const std::string shown = "a\\x1b]0;title\\x07\\x1b[2J\\x0ab.bin";
    // The digest list names the set as it was made: renamed, the set no longer fits it.
    ASSERT_EQ(unlink((set + "/" + kName + ".sha256").c_str()), 0);
    for (const std::string& name : Listing(set))
        ASSERT_EQ(rename((set + "/" + name).c_str(), (set + "/" + crafted + name.substr(kName.size())).c_str()), 0);
    const Outcome restored = Restore({set + "/" + crafted + ".001", "-o", work_ / "out"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(ReadFile(work_ / "out" + "/" + crafted), source_);
    unlink((set + "/" + crafted + ".002").c_str());
    const Outcome damaged = Restore({set + "/" + crafted, "--check"});
    EXPECT_EQ(damaged.exitCode, 3);
    const Outcome usage = Restore({"--\x1b[2J", set + "/" + crafted});
    EXPECT_EQ(usage.exitCode, 2);
    for (const std::string& text : {restored.out, damaged.err, usage.err}) {
        EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), text == usage.err ? 2 : 1) << text;
    }
    EXPECT_NE(restored.out.find(shown), std::string::npos) << restored.out;
    EXPECT_NE(damaged.err.find(shown + ".002"), std::string::npos) << damaged.err;
}

TEST_F(WineSets, TooLittleRoomIsAWriteError) {
#if !defined(__linux__)
    GTEST_SKIP() << "the small volume is a Linux tmpfs";
#else
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small volume needs root";
    const std::string set = CopyOfSet("plain");
    const std::string small = work_ / "small";
    mkdir(small.c_str(), 0777);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0);
    const Outcome outcome = Restore({set + "/" + kName, "-o", small});
    EXPECT_EQ(outcome.exitCode, 5) << outcome.err;
    EXPECT_NE(outcome.err.find("空き容量が足りません"), std::string::npos) << outcome.err;
    EXPECT_EQ(Listing(small), std::vector<std::string>{});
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
    const bool root = geteuid() == 0;
    if (root) {
        set = work_ / "read-only";
        mkdir(set.c_str(), 0777);
        ASSERT_EQ(mount(writable.c_str(), set.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, set.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        ASSERT_EQ(chmod(writable.c_str(), 0555), 0);
    }
    struct Undo {
        const std::string& folder;
        bool root;
        ~Undo() { root ? umount(folder.c_str()) : chmod(folder.c_str(), 0755); }
    } undo{root ? set : writable, root};
    const std::vector<std::string> before = Listing(set);
    const Outcome beside = Restore({"--password", kPassword, set + "/" + kName});
    EXPECT_EQ(beside.exitCode, 5) << beside.err;
    EXPECT_NE(beside.err.find("復元ファイルを作成できません: "), std::string::npos) << beside.err;
    EXPECT_EQ(beside.err.find(root ? "Read-only" : "Permission"), std::string::npos)
        << "the system's text in the user's language";
    const std::string out = work_ / "out";
    const Outcome elsewhere = Restore({"--delete-set", "--password", kPassword, set + "/" + kName, "-o", out});
    EXPECT_EQ(elsewhere.exitCode, 5) << elsewhere.err;
    for (const char* suffix : {".001", ".002", ".003", ".tcm", ".pwd", ".sha256", ".exe"}) {
        EXPECT_NE(elsewhere.err.find(kName + suffix + ": 削除できません"), std::string::npos) << suffix;
    }
    EXPECT_NE((elsewhere.out + elsewhere.err).find("復元しました"), std::string::npos) << "the restore is told";
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
    EXPECT_EQ(Listing(set), before);
#endif
}

// More than 999 pieces: 1001 pieces of 1 MiB from a sparse source (about 2 GiB on the disk for a
// moment).
TEST_F(WineSets, ThousandAndOnePieces) {
    TempDir big("千");
    const std::string source = big / "many.bin";
    ASSERT_EQ(truncate((WriteText(source, "head"), source).c_str(), 1000LL * 1048576 + 5), 0);
    const std::string set = big / "set";
    mkdir(set.c_str(), 0777);
    ASSERT_TRUE(SplitWithRunner(source, set, 1));
    EXPECT_TRUE(Exists(set + "/many.bin.1001"));
    const Outcome outcome = Restore({set + "/many.bin.tcm", "-o", big / "out"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::Run({"cmp", source, big / "out/many.bin"}).exitCode, 0);
}

// A file over 4 GiB (sparse): about 8.5 GB of disk and a minute, so only with QUENDRA_LARGE_TESTS=1
// (make test-large). It makes its own set, not the suite's.
TEST(WineLargeSet, FileOverFourGiB) {
    if (!std::getenv("QUENDRA_LARGE_TESTS")) GTEST_SKIP() << "set QUENDRA_LARGE_TESTS=1 (make test-large)";
    if (!WineAvailable()) GTEST_SKIP() << "no Windows build or Wine";
    TempDir big("大");
    const std::string source = big / "large.bin";
    WriteText(source, "start");
    ASSERT_EQ(truncate(source.c_str(), (4LL << 30) + 12345), 0);
    const std::string set = big / "set";
    mkdir(set.c_str(), 0777);
    ASSERT_TRUE(SplitWithRunner(source, set, 4096, 2, kPassword));
    const Outcome outcome = Restore({"--password", kPassword, set + "/large.bin.001", "-o", big / "out"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(test::Run({"cmp", source, big / "out/large.bin"}).exitCode, 0);
}

}  // namespace
}  // namespace quendra::posix::test

namespace quendra::posix::test {
namespace {

// On a terminal: the password is asked for without echo, and the progress bar is drawn.
TEST_F(WineSets, PromptsForThePasswordOnATerminalWithoutEcho) {
    const std::string set = CopyOfSet("Camellia");
    const std::string out = work_ / "out";
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("LC_ALL", kJapaneseLocale, 1);
        execl(QUENDRA_RESTORE_PROGRAM, QUENDRA_RESTORE_PROGRAM, (set + "/" + kName).c_str(), "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    auto readUntil = [&](const std::string& text) {
        char chunk[512];
        while (screen.find(text) == std::string::npos) {
            const ssize_t n = read(terminal, chunk, sizeof chunk);
            if (n <= 0) return false;
            screen.append(chunk, static_cast<size_t>(n));
        }
        return true;
    };
    ASSERT_TRUE(readUntil("パスワード: ")) << screen;
    const std::string typed = kPassword + "\n";
    ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    readUntil("\x01");  // everything up to the end of the output
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    EXPECT_EQ(screen.find(kPassword), std::string::npos) << "the password was echoed: " << screen;
    EXPECT_NE(screen.find("復元中 ["), std::string::npos) << "no progress bar: " << screen;
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
}

// The system's part of a message comes in the user's language, as the rest of it does.
TEST(QuendraRestore, SystemErrorsInTheUsersLanguage) {
    TempDir folder("言語");
    WriteText(folder / "set.bin.001", "piece");
    const std::string blocked = folder / "file";
    WriteText(blocked, "a file where the output folder would go");
    const std::vector<std::string> args{QUENDRA_RESTORE_PROGRAM, folder / "set.bin.001", "-o", blocked + "/out"};
    std::vector<std::string> japanese{"env", std::string("LC_ALL=") + kJapaneseLocale};
    japanese.insert(japanese.end(), args.begin(), args.end());
    std::vector<std::string> english{"env", "LC_ALL=C"};
    english.insert(english.end(), args.begin(), args.end());
    const Outcome inJapanese = test::Run(japanese);
    const Outcome inEnglish = test::Run(english);
    EXPECT_EQ(inJapanese.exitCode, 1) << inJapanese.err;
    EXPECT_NE(inEnglish.err.find("Not a directory"), std::string::npos) << inEnglish.err;
    EXPECT_NE(inJapanese.err.find("ディレクトリではありません"), std::string::npos) << inJapanese.err;
}

TEST(QuendraRestore, HelpAndVersion) {
    const Outcome version = Restore({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quendra-restore 2.2.3.10\n");
    const Outcome help = Restore({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--password-file"), std::string::npos);
    const Outcome usage = Restore({"--bogus", "x.001"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("--bogus"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace quendra::posix::test

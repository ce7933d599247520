// NAME.sha256 of sets made by the real QuendraRun.exe under Wine: read by sha256sum, and checked by
// quendra-restore, which refuses what the set's own files cannot tell apart from a sound set.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "posix/tests/native_harness.h"

namespace quendra::posix::test {
namespace {

const std::string kName = "検証 セット.bin";
const std::string kPassword = "秘密pass";
constexpr size_t kSourceBytes = 2 * 1048576 + 5;  // three pieces, the last one of 5 bytes

// The sets are made once for the suite and stay unchanged under root_; a test that alters a set
// works on a copy from CopyOfSet in its own work_ folder. Each label is both the folder of a set
// and its key in made_.
class DigestSets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // root_ stays null here, and SetUp skips each test before its body could use it.
        if (!WineAvailable()) return;
        root_ = std::make_unique<TempDir>("ハッシュ");
        source_ = RandomBytes(kSourceBytes, 22);
        WriteFile(*root_ / kName, source_);
        // Kind -1 makes a set without a password; 1 makes an encrypted one. The -x sets also get
        // recovery files, for one lost file in "plain-x" and for two in "Blowfish-x".
        for (const auto& [label, kind, options] : {std::tuple{"plain", -1, ""}, {"Blowfish", 1, ""},
                                                    {"plain-x", -1, "-x 1"}, {"Blowfish-x", 1, "-x 2"}}) {
            const std::string folder = *root_ / label;
            mkdir(folder.c_str(), 0777);
            // A failed split is only recorded here; it is reported by CopyOfSet in the tests that
            // need that set, and the others still run.
            made_[label] = SplitWithRunner(*root_ / kName, folder, 1, kind, kPassword, options);
        }
    }
    // Destroying the TempDir deletes the sets, so this waits until the last test of the suite.
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        if (!WineAvailable()) GTEST_SKIP() << "no Windows build or Wine";
    }

    // Copies the files of a finished set into a new folder and returns that folder, so that the
    // call can stand in an initializer. The parent of the new folder must exist. The source is not
    // copied, because it lies beside the set folders and not in them.
    std::string CopyOfSet(const std::string& label, const std::string& into) {
        EXPECT_TRUE(made_[label]) << label;
        mkdir(into.c_str(), 0777);
        for (const std::string& name : Listing(*root_ / label))
            WriteFile(into + "/" + name, ReadFile(*root_ / label + "/" + name));
        return into;
    }

    static std::unique_ptr<TempDir> root_;
    static std::vector<uint8_t> source_;
    static std::map<std::string, bool> made_;
    // GoogleTest builds a new fixture for each test, so no test sees the files of another.
    TempDir work_{"作業"};
};

std::unique_ptr<TempDir> DigestSets::root_;
std::vector<uint8_t> DigestSets::source_;
std::map<std::string, bool> DigestSets::made_;

// An empty suffix gives the path of the original's name, which is where a restore without -o puts
// its file.
std::string At(const std::string& folder, const char* suffix) {
    return folder + "/" + kName + suffix;
}

// sha256sum run in the folder, as a user checks a set; in the C locale, whose words the test reads.
Outcome Sha256sum(const std::string& folder, const std::vector<std::string>& options) {
    // After the script, "sh" becomes $0 and the folder $1; shift drops the folder, so "$@" holds
    // just the options. Passing names as arguments rather than inside the script keeps the space
    // and the Japanese in kName intact.
    std::vector<std::string> argv{"sh", "-c", "cd \"$1\" && shift && LC_ALL=C exec sha256sum \"$@\"", "sh", folder};
    argv.insert(argv.end(), options.begin(), options.end());
    return Run(argv);
}

TEST_F(DigestSets, Sha256sumChecksTheSetAndTheRestoredFile) {
    for (const char* label : {"plain", "Blowfish"}) {
        SCOPED_TRACE(label);
        const std::string set = CopyOfSet(label, work_ / label);
        // The list also names the original, which is not in the folder before the restore; without
        // --ignore-missing that line would fail the check.
        const Outcome pieces = Sha256sum(set, {"-c", "--ignore-missing", kName + ".sha256"});
        EXPECT_EQ(pieces.exitCode, 0) << pieces.out << pieces.err;
        for (const char* suffix : {".001: OK", ".002: OK", ".003: OK"})
            EXPECT_NE(pieces.out.find(kName + suffix), std::string::npos) << pieces.out;
        EXPECT_EQ(pieces.out.find(kName + ": OK"), std::string::npos) << "the original is not there yet";

        // Without -o the file is restored beside the pieces, where the list expects to find it.
        const Outcome restored = Restore({"--password", kPassword, At(set, ".001")});
        ASSERT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(ReadFile(At(set, "")), source_);
        // No --ignore-missing this time: every file the list names has to be there and match.
        const Outcome whole = Sha256sum(set, {"-c", kName + ".sha256"});
        EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
        EXPECT_NE(whole.out.find(kName + ": OK"), std::string::npos) << whole.out;
    }
}

// Changes whose split files keep their sizes and checksums, or that leave the set's own files no way
// to tell: refused by their digests, with nothing written.
TEST_F(DigestSets, WhatTheSetsOwnFilesCannotTellIsRefused) {
    // Each damage function changes a fresh copy of the set. The error output must then hold kName
    // followed by the file suffix, and the text; an empty suffix asks for the bare name. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* label;
        const char* set;
        void (*damage)(const std::string& folder);
        const char* file;
        const char* text;
    } cases[] = {
        {"encrypted set without its password file", "Blowfish",
         [](const std::string& f) { unlink(At(f, ".pwd").c_str()); }, "", "復元ファイルのハッシュ値がハッシュファイル"},
        {"last piece gone and no information file", "plain",
         [](const std::string& f) {
             // With the information file gone too, the digest list is what still names a third
             // piece.
             unlink(At(f, ".tcm").c_str());
             unlink(At(f, ".003").c_str());
         },
         ".003", "分割ファイルが存在しません"},
        // Two flips of one bit four bytes apart leave the XOR checksum as it was.
        {"change the checksum cannot see", "plain",
         [](const std::string& f) {
             std::vector<uint8_t> bytes = ReadFile(At(f, ".002"));
             bytes[1000] ^= 0x08;
             bytes[1004] ^= 0x08;
             WriteFile(At(f, ".002"), bytes);
         },
         ".002", "2 番目の分割ファイルのハッシュ値が一致しません"},
        {"a piece the list does not name", "plain",
         [](const std::string& f) {
             // The list names three pieces, so a fourth one has no digest to compare with.
             unlink(At(f, ".tcm").c_str());
             WriteFile(At(f, ".004"), {1, 2, 3});
         },
         ".004", "ハッシュファイルにありません"},
        {"list without the original's line", "plain",
         [](const std::string& f) {
             const std::vector<uint8_t> bytes = ReadFile(At(f, ".sha256"));
             const std::string text(bytes.begin(), bytes.end());
             // The original's digest is the first line of the list, so keeping what follows the
             // first newline removes just that line.
             WriteText(At(f, ".sha256"), text.substr(text.find('\n') + 1));
         },
         ".sha256", "ハッシュファイルの内容に不備があります"},
        {"list of random bytes", "plain",
         [](const std::string& f) { WriteFile(At(f, ".sha256"), RandomBytes(200, 9)); }, ".sha256",
         "ハッシュファイルの内容に不備があります"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string set = CopyOfSet(c.set, work_ / ("set" + std::to_string(round)));
        // The increment comes in the second use, so the set and its output folder share a number:
        // set0 and out0, then set1 and out1.
        const std::string out = work_ / ("out" + std::to_string(round++));
        c.damage(set);
        // Taken after the damage, so that a difference at the end can only come from the restore.
        const std::vector<std::string> before = Listing(set);
        const Outcome outcome = Restore({"--password", kPassword, At(set, ".001"), "-o", out});
        EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
        EXPECT_NE(outcome.err.find(kName + c.file), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.text), std::string::npos) << outcome.err;
        // Listing returns an empty list for a missing folder as well, so this holds whether or not
        // the output folder was created.
        EXPECT_EQ(Listing(out), std::vector<std::string>{}) << "no restore file, no temporary file";
        EXPECT_EQ(Listing(set), before);
    }
}

// Three separate copies: a damaged one for --check, an intact one for --delete-set, and one with
// recovery files beside those of another set.
TEST_F(DigestSets, CheckReadsThePiecesDigestsAndDeleteSetTakesTheListAndTheRecoveryFiles) {
    const std::string set = CopyOfSet("plain", work_ / "set");
    std::vector<uint8_t> bytes = ReadFile(At(set, ".001"));
    // The same bit flipped at offsets 8 and 12, four bytes apart: an XOR over four-byte words
    // cancels the pair, and the digest is what shows the change.
    bytes[8] ^= 0x80;
    bytes[12] ^= 0x80;
    WriteFile(At(set, ".001"), bytes);
    // The set is named here by the original's name, which does not exist as a file in the folder;
    // below, the digest list and the first piece serve as the entry.
    const Outcome check = Restore({"--check", At(set, "")});
    EXPECT_EQ(check.exitCode, 3) << check.err;
    EXPECT_NE(check.err.find("1 番目の分割ファイルのハッシュ値が一致しません"), std::string::npos) << check.err;

    const std::string sound = CopyOfSet("plain", work_ / "sound");
    const Outcome restored = Restore({"--delete-set", At(sound, ".sha256")});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    // Pieces, information file and digest list are all gone, and the restored file is what
    // remains.
    EXPECT_EQ(Listing(sound), std::vector<std::string>{kName});
    EXPECT_EQ(ReadFile(At(sound, "")), source_);

    // The recovery files go with the set they protect; another set's stay.
    const std::string protectedSet = CopyOfSet("plain-x", work_ / "protected");
    WriteFile(protectedSet + "/other.bin.par2", {1, 2, 3});
    const Outcome withRecovery = Restore({"--delete-set", At(protectedSet, ".001")});
    EXPECT_EQ(withRecovery.exitCode, 0) << withRecovery.err;
    // Listing sorts by byte value, so the ASCII name comes before the Japanese one.
    EXPECT_EQ(Listing(protectedSet), (std::vector<std::string>{"other.bin.par2", kName}));
}

// Runs par2 inside the folder, because the recovery file is given by its bare name. The exit code
// is zero when the repair succeeds.
Outcome Par2(const std::string& folder, const std::string& command) {
    return Run({"sh", "-c", "cd \"$1\" && exec par2 \"$2\" -q \"$3\"", "sh", folder, command, kName + ".par2"});
}

// The runner's recovery files (-x N) as quendra-restore and par2 (par2cmdline) read them: damage of up
// to N files of the set is repaired and the set restores byte for byte, quendra-restore rebuilding
// into the output folder and leaving the set as it is; more is refused with the counts, nothing written.
TEST_F(DigestSets, QuendraRestoreAndPar2cmdlineRepairWithTheRunnersRecoveryFiles) {
    // The rebuilt suffixes are the files that quendra-restore must report as repaired; the list is
    // empty when the damage is beyond repair.
    struct Case {
        const char* label;
        const char* set;
        void (*damage)(const std::string& folder);
        bool repairable;
        std::vector<const char*> rebuilt;
    } cases[] = {
        {"a piece deleted", "plain-x", [](const std::string& f) { unlink(At(f, ".002").c_str()); }, true, {".002"}},
        {"a flipped byte", "plain-x",
         [](const std::string& f) {
             std::vector<uint8_t> bytes = ReadFile(At(f, ".001"));
             bytes[31337] ^= 0x20;
             WriteFile(At(f, ".001"), bytes);
         },
         true,
         {".001"}},
        {"a truncated piece", "plain-x", [](const std::string& f) { ASSERT_EQ(truncate(At(f, ".003").c_str(), 2), 0); },
         true,
         {".003"}},
        {"NAME.tcm deleted", "plain-x", [](const std::string& f) { unlink(At(f, ".tcm").c_str()); }, true, {".tcm"}},
        {"NAME.pwd damaged and a piece deleted", "Blowfish-x",
         [](const std::string& f) {
             // A damaged file and a missing one use up both recoveries of the "Blowfish-x" set, so
             // this case sits exactly at the limit.
             std::vector<uint8_t> bytes = ReadFile(At(f, ".pwd"));
             bytes[5] ^= 0x01;
             WriteFile(At(f, ".pwd"), bytes);
             unlink(At(f, ".001").c_str());
         },
         true,
         {".pwd", ".001"}},
        {"two pieces lost, recovery for one", "plain-x",
         [](const std::string& f) {
             // Two whole pieces are lost and "plain-x" can replace one: the message checked below
             // counts 2 needed and 1 available.
             unlink(At(f, ".001").c_str());
             unlink(At(f, ".002").c_str());
         },
         false,
         {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string set = CopyOfSet(c.set, work_ / ("set" + std::to_string(round)));
        const std::string out = work_ / ("out" + std::to_string(round++));
        c.damage(set);
        // Contents are kept as well as names, so that a file rewritten in place would show up too.
        std::map<std::string, std::vector<uint8_t>> before;
        for (const std::string& name : Listing(set)) before[name] = ReadFile(set + "/" + name);

        const Outcome ours = Restore({"--password", kPassword, At(set, ".001"), "-o", out});
        std::map<std::string, std::vector<uint8_t>> after;
        for (const std::string& name : Listing(set)) after[name] = ReadFile(set + "/" + name);
        EXPECT_TRUE(after == before) << "the set's own files stay as they are";
        if (c.repairable) {
            EXPECT_EQ(ours.exitCode, 0) << ours.err;
            EXPECT_EQ(Listing(out), std::vector<std::string>{kName}) << "no rebuilt file is left";
            EXPECT_EQ(ReadFile(out + "/" + kName), source_);
            for (const char* suffix : c.rebuilt) {
                // The two outputs are joined because the test does not care which stream carries
                // the message.
                EXPECT_NE((ours.out + ours.err).find("リカバリファイルから修復しました: " + At(set, suffix)), std::string::npos)
                    << ours.out << ours.err;
            }
        } else {
            EXPECT_EQ(ours.exitCode, 3) << ours.err;
            EXPECT_NE(ours.err.find("修復できません (必要 2 個, 使用可能 1 個)"), std::string::npos) << ours.err;
            EXPECT_EQ(Listing(out), std::vector<std::string>{}) << "nothing written";
        }

        // par2 repairs in place, so it must run after quendra-restore has been checked against the
        // damaged set. Where repair is impossible, par2 has to fail as well.
        const Outcome repair = Par2(set, "repair");
        EXPECT_EQ(repair.exitCode == 0, c.repairable) << repair.out << repair.err;
        if (!c.repairable) continue;
        // Restoring from the files that par2 rebuilt shows that they form a complete set again.
        const Outcome restored = Restore({"--password", kPassword, At(set, ".001")});
        EXPECT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(ReadFile(At(set, "")), source_);
    }
}

// A set protected by par2cmdline's own recovery files (several slices a piece): quendra-restore
// rebuilds a lost piece and a damaged one from them, --check names what a repair would rebuild.
TEST_F(DigestSets, QuendraRestoreRepairsWithPar2cmdlinesRecoveryFiles) {
    const std::string set = CopyOfSet("plain", work_ / "set");
    // Slices of 65536 bytes divide a 1 MiB piece into 16, and 40 recovery slices are made. Losing
    // .002 costs 16 and the flipped byte in .001 one more, so 17 of the 40 are needed. Run is
    // qualified because inside a fixture the plain name finds the member of testing::Test.
    const Outcome made = test::Run({"sh", "-c", "cd \"$1\" && exec par2 create -q -q -s65536 -c40 -n1 \"$2\".par2 \"$2\".0* \"$2\".tcm \"$2\".sha256",
                              "sh", set, kName});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    unlink(At(set, ".002").c_str());
    std::vector<uint8_t> bytes = ReadFile(At(set, ".001"));
    // Offset 70000 lies in the second slice of the piece (65536 to 131071), so the other slices of
    // .001 stay usable.
    bytes[70000] ^= 0x10;
    WriteFile(At(set, ".001"), bytes);
    const Outcome check = Restore({"--check", At(set, ".001")});
    EXPECT_EQ(check.exitCode, 3) << check.err;
    EXPECT_NE(check.err.find(At(set, ".002") + ": 破損しています (リカバリファイルで修復できます)"), std::string::npos) << check.err;
    const std::string out = work_ / "out";
    const Outcome restored = Restore({At(set, ".001"), "-o", out});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(ReadFile(out + "/" + kName), source_);
    EXPECT_EQ(Listing(out), std::vector<std::string>{kName});
    EXPECT_FALSE(Exists(At(set, ".002"))) << "the set stays as it is";
}

}  // namespace
}  // namespace quendra::posix::test

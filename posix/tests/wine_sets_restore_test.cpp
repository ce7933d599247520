// Sets made by the real QuendraRun.exe under Wine, restored by quendra-restore: each cipher and
// password, the names, the terminal, standard output and sets of many pieces.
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

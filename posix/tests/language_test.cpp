// The tools' language through the real programs: Japanese in a Japanese messages locale, English in
// any other (C included), by LC_ALL, then LC_MESSAGES, then LANG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/tests/native_harness.h"

namespace quendra::posix::test {
namespace {

// The program run with the environment's locale variables as given (env -u clears one).
Outcome RunIn(const std::vector<std::string>& locale, const std::string& program,
              const std::vector<std::string>& arguments) {
    // All three variables are cleared first, because Run sets LC_ALL to the Japanese locale in the
    // child and that would override any LANG or LC_MESSAGES under test. The assignments of the
    // case then follow, before the program's name.
    std::vector<std::string> argv{"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANG"};
    argv.insert(argv.end(), locale.begin(), locale.end());
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv);
}

const std::string kJapanese = std::string("LC_ALL=") + kJapaneseLocale;

TEST(Language, HelpInTheLanguageOfTheMessagesLocale) {
    const std::string japaneseLang = std::string("LANG=") + kJapaneseLocale;
    // The cases pair each rule of precedence with both outcomes: LC_MESSAGES=C beats a Japanese
    // LANG and gives English, while a Japanese LC_ALL beats LC_MESSAGES=C. With no variable set at
    // all, the help is English.
    struct Case {
        std::vector<std::string> locale;
        const char* program;
        const char* firstWords;
    } const cases[] = {
        {{kJapanese}, QUENDRA_RESTORE_PROGRAM, "使い方: quendra-restore "},
        {{"LC_ALL=C"}, QUENDRA_RESTORE_PROGRAM, "Usage: quendra-restore "},
        {{kJapanese}, QUENDRA_SPLIT_PROGRAM, "使い方: quendra-split "},
        {{"LC_ALL=C"}, QUENDRA_SPLIT_PROGRAM, "Usage: quendra-split "},
        {{"LC_ALL=POSIX"}, QUENDRA_SPLIT_PROGRAM, "Usage: quendra-split "},
        {{japaneseLang}, QUENDRA_SPLIT_PROGRAM, "使い方: quendra-split "},
        {{japaneseLang, "LC_MESSAGES=C"}, QUENDRA_SPLIT_PROGRAM, "Usage: quendra-split "},
        {{"LC_MESSAGES=C", kJapanese}, QUENDRA_RESTORE_PROGRAM, "使い方: quendra-restore "},
        {{}, QUENDRA_RESTORE_PROGRAM, "Usage: quendra-restore "},
        // A locale the machine lacks still tells the language the user chose.
        {{"LC_ALL=ja_XX.UTF-8"}, QUENDRA_RESTORE_PROGRAM, "使い方: quendra-restore "},
        {{"LANG=xx_XX.UTF-8"}, QUENDRA_SPLIT_PROGRAM, "Usage: quendra-split "},
    };
    for (const Case& c : cases) {
        const Outcome help = RunIn(c.locale, c.program, {"--help"});
        SCOPED_TRACE(::testing::PrintToString(c.locale));
        EXPECT_EQ(help.exitCode, 0) << help.err;
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix
        // and ignores the rest of the help.
        EXPECT_EQ(help.out.rfind(c.firstWords, 0), 0u) << help.out;
    }
}

// The whole error output is compared, so an additional line or a leftover Japanese word fails the
// test. The exit codes differ by cause: 3 for a missing split file, 2 for a call without files, 1
// for a missing source.
TEST(Language, EnglishErrorsInTheCLocale) {
    TempDir folder("language");
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string text;
    } const cases[] = {
        {QUENDRA_RESTORE_PROGRAM,
         {folder / "none.bin.001"},
         3,
         "quendra-restore: " + folder / "none.bin.001" + ": split file missing\n"},
        {QUENDRA_SPLIT_PROGRAM,
         {},
         2,
         "quendra-split: name the files to split\nTry 'quendra-split --help' for more information.\n"},
        {QUENDRA_SPLIT_PROGRAM,
         {folder / "none.bin"},
         1,
         "quendra-split: " + folder / "none.bin" + ": no such source file\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunIn({"LC_ALL=C"}, c.program, c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.err, c.text);
    }
}

// Both programs are native, so this round trip runs without Wine.
TEST(Language, EnglishResultLinesOfASplitAndItsRestore) {
    TempDir folder("language");
    // 2097157 bytes at 1 MiB a piece give two full split files and a third of 5 bytes, which is
    // the count the split reports below.
    const std::vector<uint8_t> source = RandomBytes(2 * 1048576 + 5, 7);
    WriteFile(folder / "data.bin", source);
    const Outcome split = RunIn({"LC_ALL=C"}, QUENDRA_SPLIT_PROGRAM,
                                {"-s", "1", "--no-restore-tool", folder / "data.bin", "-o", folder / "set"});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(split.out, "split into " + folder / "set" + "/data.bin (3 split files)\n");
    // The restore starts from the first piece and writes to a separate folder, so the comparison
    // at the end reads a newly made file and not the source.
    const Outcome restore =
        RunIn({"LC_ALL=C"}, QUENDRA_RESTORE_PROGRAM, {folder / "set/data.bin.001", "-o", folder / "out"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out, "restored " + folder / "out/data.bin (2097157 bytes)\n");
    EXPECT_EQ(ReadFile(folder / "out/data.bin"), source);
}

}  // namespace
}  // namespace quendra::posix::test

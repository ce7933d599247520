// quendra-restore's own parsing and texts, without any split set.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "posix/block_ring.h"
#include "posix/messages.h"
#include "posix/options.h"
#include "posix/partial_restore.h"
#include "posix/restore_run.h"
#include "posix/set_files.h"
#include "posix/split_options.h"
#include "posix/split_run.h"
#include "posix/terminal.h"
#include "posix/text_codes.h"

namespace quendra::posix {
namespace {

// Calls the parsing, text, file and threading functions behind quendra-restore and quendra-split
// directly in this process, without starting a program. Tables of inputs with expected results
// drive the parsing and text tests. The tests that need files work in a folder made by mkdtemp
// under /tmp, fill it and look into it through the small helpers, and empty it by hand at the end.
// The set test feeds the output of a split straight into a restore, and the ring test puts a
// thread on the other side of the buffers.
TEST(Options, AcceptedForms) {
    const ParsedOptions a = ParseOptions({"--verify", "set.001", "-o", "out", "--password=a b", "-q"});
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.options.set, "set.001");
    EXPECT_EQ(a.options.outputFolder, "out");
    EXPECT_EQ(a.options.password, "a b");
    EXPECT_TRUE(a.options.verify && a.options.quiet);

    // A bundle of short options ends at the first one that takes a value: -qoout is -q, then -o
    // with "out". After "--" an argument is a plain name, so "-odd.001" is the set and not -o with
    // "dd.001". The "-" is kept as it stands.
    const ParsedOptions b = ParseOptions({"-qoout", "--delete-set", "--password-file", "-", "--", "-odd.001"});
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.options.outputFolder, "out");
    EXPECT_EQ(b.options.passwordFile, "-");
    EXPECT_EQ(b.options.set, "-odd.001");
    EXPECT_TRUE(b.options.deleteSet && b.options.verify) << "the set goes only after a verified join";

    // Neither call names a set, yet the flag has to be set.
    EXPECT_TRUE(ParseOptions({"--help"}).options.help);
    EXPECT_TRUE(ParseOptions({"--version"}).options.version);
}

TEST(Options, RefusedForms) {
    // These are: no set or two, unknown options, a value missing or empty, a value for a flag that
    // takes none, two sources for the password, and --check together with --force or -o.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b"},
        {"--nope", "a"},
        {"-x", "a"},
        {"a", "-o"},
        {"a", "--password"},
        {"a", "-o", ""},
        {"--verify=yes", "a"},
        {"--password", "p", "--password-file", "f", "a"},
        {"--check", "--force", "a"},
        {"--check", "-o", "d", "a"},
    };
    for (const auto& arguments : cases)
        EXPECT_NE(ParseOptions(arguments).error, "") << ::testing::PrintToString(arguments);
}

TEST(LocateSet, EveryNamingOfTheSet) {
    // Each entry is the argument, then the expected folder and name. The folder keeps its slash
    // and becomes "./" when the argument has none. Endings of set files go, in capitals too, but
    // an ending of the file itself stays: movie.avi.001 gives movie.avi, and archive.7z stays
    // whole.
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"/d/movie.avi.001", {"/d/", "movie.avi"}}, {"/d/movie.avi.1000", {"/d/", "movie.avi"}},
        {"movie.avi.TCM", {"./", "movie.avi"}},     {"d/movie.avi.pwd", {"d/", "movie.avi"}},
        {"d/movie.avi.exe", {"d/", "movie.avi"}},   {"d/movie.avi", {"d/", "movie.avi"}},
        {"d/archive.7z", {"d/", "archive.7z"}},
    };
    for (const auto& [argument, expected] : cases) {
        const std::optional<SetLocation> set = LocateSet(argument);
        ASSERT_TRUE(set) << argument;
        EXPECT_EQ(set->folder, expected.first) << argument;
        EXPECT_EQ(set->nameBytes, expected.second) << argument;
    }
    // A folder without a name after the slash locates nothing.
    EXPECT_FALSE(LocateSet("d/"));
    EXPECT_FALSE(LocateSet("d/\xff\xff.001")) << "neither UTF-8 nor CP932";
}

TEST(TextCodes, Cp932AndUtf8) {
    // The byte 0x93 cannot begin a UTF-8 character, so these bytes have to be read as CP932; the
    // same name in UTF-8 must give the same wide text.
    EXPECT_EQ(DecodeFileName("\x93\xfa\x96\x7b.txt"), L"日本.txt") << "CP932 bytes";
    EXPECT_EQ(DecodeFileName("日本.txt"), L"日本.txt");
    // The expected literal is in two parts because a hex escape takes as many hex digits as
    // follow: "\x7ba" would be one escape, not 0x7b and the letter a.
    EXPECT_EQ(EncodeCodePage(L"日本a", "CP932"),
              "\x93\xfa\x96\x7b"
              "a");
    EXPECT_EQ(EncodeCodePage(L"a\u20acé", "CP932"), "a?\x3f") << "characters CP932 lacks become ?";
    EXPECT_EQ(EncodeCodePage(L"é", "CP1252"), "\xe9");
    EXPECT_EQ(Utf8FromWide(L"映像\U0001F600"), "映像\U0001F600");
    // These two bytes would decode to 0x2f, a slash, which UTF-8 allows only as a single byte.
    EXPECT_FALSE(WideFromUtf8("\xc0\xaf")) << "overlong form";
    // The three bytes would decode to U+D800, half of a UTF-16 pair and no character.
    EXPECT_FALSE(WideFromUtf8("\xed\xa0\x80")) << "surrogate";
}

TEST(TerminalTexts, ProgressLine) {
    EXPECT_EQ(ByteText(512), "512 B");
    EXPECT_EQ(ByteText(1.5 * 1048576), "1.50 MiB");
    // With no time elapsed there is no rate to work out, so both the speed and the remaining time
    // are left out.
    EXPECT_EQ(ProgressText(0, 100, 0), "0% 0 B / 100 B");
    // 50 MiB in 2 seconds is 25 MiB/s, and the 50 MiB still to do take 2 more seconds, shown as
    // 0:02.
    EXPECT_EQ(ProgressText(50LL << 20, 100LL << 20, 2.0), "50% 50.00 MiB / 100.00 MiB 25.00 MiB/s 残り 0:02");
}

// A line that fills the width wraps, and a wrapped line is redrawn below itself every 200 ms.
TEST(TerminalTexts, ProgressLineFitsTheTerminal) {
    const int64_t total = 100LL << 20;
    for (const size_t columns : {200u, 100u, 80u, 60u, 45u, 30u, 12u, 5u, 1u}) {
        const std::string line = FittedProgressLine("復元中", total / 2, total, 2.0, columns);
        // The line must stay below the width, not just reach it, so the last column remains free.
        // At a width of 1 this leaves an empty line.
        EXPECT_LT(TerminalColumns(line), std::max<size_t>(columns, 1)) << columns << ": " << line;
        // From 100 columns on there is room for a bar, and at half of the total at least twelve of
        // its cells are filled.
        if (columns >= 100) {
            EXPECT_NE(line.find("[############"), std::string::npos) << line;
        }
        // As the terminal gets narrower other parts may go, but the percentage has to survive down
        // to 12 columns.
        if (columns >= 12) {
            EXPECT_NE(line.find("50%"), std::string::npos) << line;
        }
    }
    // Columns are counted, not bytes or characters: three double-width characters make 6, the
    // space 1 and "50%" 3.
    EXPECT_EQ(TerminalColumns("復元中 50%"), 10u);
}

TEST(TerminalTexts, ControlCharactersAreShownEscaped) {
    // Pairs of raw text and what is shown. Valid printable UTF-8 passes unchanged, and a control
    // byte becomes \x with two lower-case hex digits. In the CP932 name the byte 0x66 is a plain
    // "f" and stays one, while the bytes around it are escaped.
    const std::pair<std::string, std::string> cases[] = {
        {"映像 テスト.bin", "映像 テスト.bin"},
        {"café", "café"},
        {"a\x1b[31mb", "a\\x1b[31mb"},
        {"line\nnext\r\t", "line\\x0anext\\x0d\\x09"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},                                   // a C1 control in UTF-8
        {"cp932 \x89\x66\x91\x9c", "cp932 \\x89f\\x91\\x9c"},  // no UTF-8: byte by byte
        {"cut \xe6\x98", "cut \\xe6\\x98"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(Escaped(text), shown) << shown;
}

TEST(SplitOptions, SizesAndPasswordsAsTheWindowsToolsTakeThem) {
    // An empty optional means refused. Whole numbers from 1 to 65536 pass, and the size names
    // count in lower case only. The last entry is larger than an int64_t can hold and must be
    // refused, not wrapped into some valid size.
    const std::pair<std::string, std::optional<int64_t>> sizes[] = {
        {"1", 1},      {"65536", 65536}, {"dvd", 4482}, {"cd700", 700}, {"fat32", 4096}, {"0", {}},
        {"65537", {}}, {"-5", {}},       {"1.5", {}},   {"DVD", {}},    {"", {}},        {"9999999999999999999", {}},
    };
    for (const auto& [text, megabytes] : sizes) EXPECT_EQ(SplitSizeMB(text), megabytes) << text;

    struct Case {
        std::string password;
        // The bytes expected as key text, or nothing for a refused password. The limit of 16
        // counts characters, not bytes: the long Japanese entry has 16 characters and 32 bytes in
        // CP932 and passes, while 17 ASCII letters do not.
        std::optional<std::string> keyText;
    } const passwords[] = {
        {"abc", "abc"},
        {"秘密pass", std::string("\x94\xe9\x96\xa7pass")},  // code page 932
        {"café", std::string("caf\xe9")},                   // not in 932: the western code page
        {"十六文字の長いパスワードです。一", EncodeCodePage(L"十六文字の長いパスワードです。一", "CP932")},
        {"abcdefghijklmnopq", std::nullopt},  // 17 characters
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},  // no UTF-8
        {"𝄞", std::nullopt},         // in neither code page
    };
    for (const Case& c : passwords) {
        std::string reason;
        const std::optional<std::string> keyText = SplitKeyText(c.password, reason);
        EXPECT_EQ(keyText, c.keyText) << c.password;
        // A reason is given exactly when the password is refused. The string is new in each round,
        // so a reason from the entry before cannot satisfy this.
        EXPECT_EQ(reason.empty(), c.keyText.has_value()) << c.password;
    }
}

TEST(PartialRestore, NameSaysWhatItIsAndFitsAFolder) {
    EXPECT_EQ(PartialRestorePrefix("/o/movie.avi"), "/o/.movie.avi.restoring.");
    EXPECT_EQ(PartialRestorePrefix("movie.avi"), ".movie.avi.restoring.");
    // A name of 255 bytes has to be cut, because the dot, the ending and six random characters are
    // still added. The prefix may take 255 - 6 = 249 bytes in the folder, and "/o/" adds the 3.
    EXPECT_EQ(PartialRestorePrefix("/o/" + std::string(255, 'n')).size(), 3u + 255 - 6);
}

// Sorted, because readdir returns entries in no fixed order. A folder that cannot be opened gives
// an empty list, just as an empty one does.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The stream is a temporary that closes at the end of the statement, so the text is written out
// when the function returns. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing it with expected content fails as it
// should.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two runs into one folder each write a file of their own; a run's file is removed by another run
// only when no run holds it, and is put in place over an existing restore file only when asked.
TEST(PartialRestore, RunsKeepToTheirOwnFiles) {
    // mkdtemp writes the chosen name over the six X, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/partial-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string restore = folder + "/movie.avi";
    {
        PartialRestore first(restore);
        PartialRestore second(restore);
        ASSERT_TRUE(first.Create());
        ASSERT_TRUE(second.Create());
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_EQ(first.Path().rfind(PartialRestorePrefix(restore), 0), 0u);
        // This has the shape of a run's file, the prefix and six characters, but no run holds it.
        const std::string leftover = PartialRestorePrefix(restore) + "Ab12cD";
        // Near misses that must stay: one without the random part, one with seven characters
        // instead of six, and one that belongs to a different restore file.
        const std::string others[] = {folder + "/.movie.avi.restoring", PartialRestorePrefix(restore) + "Ab12cDe",
                                      folder + "/.other.avi.restoring.Ab12cD"};
        WriteText(leftover, "killed run");
        for (const std::string& other : others) WriteText(other, "not a leftover");
        // The count of 1 is the leftover alone; the files of first and second match the pattern as
        // well but are held.
        EXPECT_EQ(RemoveLeftoverRestores(restore), 1);
        EXPECT_EQ(access(leftover.c_str(), F_OK), -1);
        for (const std::string& path : {first.Path(), second.Path(), others[0], others[1], others[2]})
            EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
        // Removed here so that the folder counts below see only the files of the runs.
        for (const std::string& other : others) unlink(other.c_str());

        ASSERT_EQ(write(first.Descriptor(), "first", 5), 5);
        ASSERT_EQ(first.Close(), 0);
        ASSERT_TRUE(first.Place(false));
        ASSERT_EQ(write(second.Descriptor(), "second", 6), 6);
        // The refused call must leave the second run's file in place and usable, since the same
        // object is placed with true further down.
        EXPECT_FALSE(second.Place(false));
        // errno carries the cause of the refusal, so it is checked before another system call can
        // change it.
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(ReadText(restore), "first");
        EXPECT_EQ(RemoveLeftoverRestores(restore), 0) << "the second run still holds its file";
        // The two names are movie.avi and the file that the second run still holds.
        EXPECT_EQ(Names(folder).size(), 2u);
        ASSERT_TRUE(second.Place(true));
        EXPECT_EQ(ReadText(restore), "second");
        // Created but not placed, so its destructor at the end of this block has to remove the
        // file. The check for that stands after the block for this reason.
        PartialRestore abandoned(restore);
        ASSERT_TRUE(abandoned.Create());
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>{"movie.avi"}) << "an unplaced file goes with its run";
    unlink(restore.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace quendra::posix

namespace quendra::posix {
namespace {

// Collects the errors of a run as "file: text" lines, so that a failed assertion can print them,
// and drops notes and progress.
class QuietReport : public RunReport {
public:
    void Error(const std::string& file, const std::string& text) override { errors += file + ": " + text + "\n"; }
    void Note(const std::string&) override {}
    void StartPass(const std::string&, int64_t) override {}
    void Advance(int64_t) override {}
    void EndPass() override {}
    std::string errors;
};

// Both tools in this process, so that their threads run under the sanitizers: a split (plain, and
// Auto for both ciphers; the first piece of two blocks) restored again, byte for byte.
TEST(SplitRun, SetsOfEveryKindRestoreInProcess) {
    char pattern[] = "/tmp/split-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // With pieces of 8 MiB this makes two, the second 1 MiB and 5 bytes long. The odd 5 bytes keep
    // its length off a multiple of the 8 or 16 byte blocks of Blowfish and Camellia.
    std::string data(9 * 1048576 + 5, '\0');
    // Gives the same bytes on each run without a random source: bits 13 to 20 of the product
    // become the byte. For i = 1, 2654435761 >> 13 is 324027, whose low byte is 0xbb.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteText(folder + "/data.bin", data);
    WriteText(folder + "/tool.exe", "restore tool");
    for (const std::optional<CipherKind> kind : {std::optional<CipherKind>(), std::optional(CipherKind::Auto)}) {
        SplitRequest split;
        split.sources = {folder + "/data.bin"};
        split.outputFolder = folder + "/set/";
        // In bytes here, unlike the megabytes of the command line.
        split.splitSize = 8 * 1048576;
        split.cipher = kind;
        split.keyText = "pw";
        split.restoreToolPath = folder + "/tool.exe";
        QuietReport report;
        ASSERT_EQ(RunSplit(split, report), SplitExit::Success) << report.errors;

        RestoreRequest restore;
        restore.set = *LocateSet(folder + "/set/data.bin.001");
        restore.outputFolder = folder + "/out/";
        restore.password = "pw";
        restore.verify = true;
        // The second round finds the data.bin of the first still in the output folder.
        restore.force = true;
        ASSERT_EQ(RunRestore(restore, report, {}), ExitCode::Success) << report.errors;
        // Compared inside EXPECT_TRUE so that a difference does not print two strings of 9 MiB.
        EXPECT_TRUE(ReadText(folder + "/out/data.bin") == data);
        // Empties the set folder between the rounds, so the encrypted set does not mix with files
        // of the plain one. It goes by the listing because the kinds need not leave the same
        // names.
        for (const std::string& name : Names(folder + "/set")) unlink((folder + "/set/" + name).c_str());
    }
    for (const char* name : {"/out/data.bin", "/data.bin", "/tool.exe"}) unlink((folder + name).c_str());
    // rmdir takes empty folders only, so the subfolders go first and the empty suffix, the test
    // folder itself, last.
    for (const char* name : {"/out", "/set", ""}) rmdir((folder + name).c_str());
}

// The reader runs ahead by at most the ring's buffers; blocks arrive in order; a stop ends the reader.
TEST(BlockRing, HandsBlocksOverInOrderAndStops) {
    BlockRing ring(3, 16);
    std::thread reader([&ring] {
        // 100 blocks pass through 3 buffers, so the buffers are reused and the reader depends on
        // the ones given back.
        for (int k = 0; k < 100; ++k) {
            uint8_t* buffer = ring.TakeFree();
            ASSERT_NE(buffer, nullptr);
            buffer[0] = static_cast<uint8_t>(k);
            // The counter is handed over as the size too, so the other side can check the order by
            // it. The first block has size 0 and must still arrive: a size of 0 does not mean the
            // end.
            ring.PutFilled(buffer, k);
        }
        ring.Finish();
    });
    uint8_t* data = nullptr;
    int64_t n = 0;
    int64_t expected = 0;
    while (ring.TakeFilled(data, n)) {
        EXPECT_EQ(n, expected);
        EXPECT_EQ(data[0], static_cast<uint8_t>(expected));
        ++expected;
        // Comes after the last look at the data, because the reader may fill the buffer again from
        // here on.
        ring.GiveBack(data);
    }
    reader.join();
    // Finish must not cut off blocks that are still waiting: the loop ends only after the last of
    // them was taken.
    EXPECT_EQ(expected, 100);

    BlockRing stopped(2, 16);
    std::thread writer([&stopped] {
        uint8_t* first = nullptr;
        int64_t size = 0;
        ASSERT_TRUE(stopped.TakeFilled(first, size));
        // The block taken above is deliberately not given back, so the stop alone can end the wait
        // of the main thread.
        stopped.Stop();
    });
    stopped.PutFilled(stopped.TakeFree(), 1);
    // Takes the second of the two buffers, unless the stop came first. With both out, the next
    // call can return only through the stop, whichever thread is faster.
    stopped.TakeFree();
    EXPECT_EQ(stopped.TakeFree(), nullptr) << "after the stop no buffer is given out";
    writer.join();
}

// Every message in both languages, with the same placeholders: what an argument means does not
// depend on the language it is shown in.
TEST(Messages, EveryEntryHasBothTextsWithTheSamePlaceholders) {
    for (const MessageText& message : kMessages) {
        SCOPED_TRACE(std::string(message.english));
        EXPECT_FALSE(message.japanese.empty());
        EXPECT_FALSE(message.english.empty());
        EXPECT_NE(message.japanese, message.english);
        EXPECT_GE(PlaceholderMask(message.japanese), 0);
        EXPECT_EQ(PlaceholderMask(message.japanese), PlaceholderMask(message.english));
        // The mask has one bit for each argument. A message with 2 arguments must give (1 << 2) -
        // 1 = 3, so that no argument is left out and no placeholder lacks one.
        EXPECT_EQ(PlaceholderMask(message.english), (1 << message.arguments) - 1);
        EXPECT_TRUE(std::all_of(message.english.begin(), message.english.end(), [](char c) {
            // The cast matters where char is signed: there a byte from 0x80 up would be negative
            // and pass the comparison.
            return static_cast<unsigned char>(c) < 0x80;
        })) << "English texts are ASCII";
        for (const std::string_view text : {message.japanese, message.english}) {
            // Only the help texts are lines of their own; others are one line, ended by the caller.
            const bool help = message.id == Msg::RestoreHelp || message.id == Msg::SplitHelp;
            // Works both ways: a help text must contain a line break, and the others must not.
            EXPECT_EQ(text.find('\n') == std::string_view::npos, !help) << text;
        }
    }
}

TEST(Messages, PlaceholdersTakeTheirArgumentsInEitherOrder) {
    // The arguments are the same in both calls, 3 files and 4 entries, but the English text names
    // the entries first.
    EXPECT_EQ(TextIn<Msg::InfoFileCountFault>(Language::Japanese, 3, 4),
              "検査情報ファイルの内容に不備があります。 (分割ファイル 3 個に対して検査情報 4 個)");
    EXPECT_EQ(TextIn<Msg::InfoFileCountFault>(Language::English, 3, 4),
              "the restore information file is damaged (4 entries for 3 split files)");
    // Checksums are padded to eight digits, so 0xabc appears as 00000abc.
    EXPECT_EQ(TextIn<Msg::PieceChecksumDiffers>(Language::English, size_t{2}, Hex8Text(0xabc), Hex8Text(0xffffffffu)),
              "split file 2 has the wrong checksum (00000abc, restore information: ffffffff)");
    EXPECT_EQ(TextIn<Msg::Restored>(Language::Japanese, "/a/{2}", int64_t{-1}), "復元しました: /a/{2} (-1 バイト)")
        << "an argument is not read for placeholders";
}

TEST(Messages, JapaneseOnlyForAJapaneseMessagesLocale) {
    struct Case {
        // The language must be exactly "ja", followed by the end, "_" or "@" in these cases.
        // "jam_JM" shows that comparing the first two letters would not be enough.
        const char* locale;
        Language language;
    } const cases[] = {
        {"ja_JP.UTF-8", Language::Japanese},
        {"ja_JP.utf8", Language::Japanese},
        {"ja", Language::Japanese},
        {"ja_JP.eucJP@x", Language::Japanese},
        {"ja@x", Language::Japanese},
        {"C", Language::English},
        {"POSIX", Language::English},
        {"C.UTF-8", Language::English},
        {"en_US.UTF-8", Language::English},
        {"jam_JM", Language::English},
        {"", Language::English},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
    EXPECT_EQ(UsersLanguage("ja_JP.UTF-8"), Language::Japanese);
    EXPECT_EQ(UsersLanguage("C"), Language::English);
}

// This test runs in the C locale, where the library has no Japanese texts, as a static build never has.
TEST(SystemErrorText, JapaneseOfItsOwnWhereTheLibraryHasNone) {
    // The language is shared by the whole process, so it is put back at the end. The checks
    // between are EXPECT and not ASSERT, because a failed ASSERT would leave before that.
    const Language before = CurrentLanguage();
    UseLanguage(Language::Japanese);
    for (const int error : {ENOENT, EACCES, ENOSPC, EROFS, EIO, EEXIST}) {
        const std::string text = SystemErrorText(error);
        // A byte from 0x80 up shows that the text is not the library's ASCII one.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << error << ": " << text;
    }
    EXPECT_EQ(SystemErrorText(EDOM), std::strerror(EDOM)) << "one it has no text for";
    UseLanguage(Language::English);
    EXPECT_EQ(SystemErrorText(ENOSPC), std::strerror(ENOSPC));
    UseLanguage(before);
}

}  // namespace
}  // namespace quendra::posix

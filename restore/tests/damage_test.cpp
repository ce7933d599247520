// Damaged sets and refused runs: each leaves its record in NAME.log, exit code 0, no restore file,
// and the set as it was (also with -r).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "restore/tests/real_set.h"
#include "restore/tests/set_maker.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::restore::test {
namespace {

using namespace quendra::test;

// Kanji, half-width kana and a space, so that each case also takes such a name through the command
// line, the file names and the log.
const std::wstring kName = L"壊れた ｾｯﾄ.dat";

// One way to spoil a set. No cipher means a plain set. The damage is done after the set is made,
// and options is called later still, so it can name files that damage wrote. A record may stop
// before a part that varies, such as a checksum.
struct Damage {
    const char* label;
    std::optional<CipherKind> cipher;
    bool infoFile;
    std::function<void(const std::wstring& folder)> damage;
    std::function<std::wstring(const SetSpec&, const std::wstring& folder)> options;
    std::wstring record;
};

// Numbers start at 1. The sets here have 350000 bytes in pieces of 100000, so pieces 1 to 3 are
// full and piece 4 holds 50000.
std::wstring Piece(const std::wstring& folder, int number) {
    return PieceFileName(folder, kName, number);
}

// The file must have at least this many bytes, or the subtraction wraps round to a huge size.
void Truncate(const std::wstring& path, size_t by) {
    auto bytes = ReadBytes(path);
    bytes.resize(bytes.size() - by);
    WriteBytes(path, bytes);
}

// The folder is not used, but the parameter is needed to fit Damage::options.
std::wstring PasswordOption(const SetSpec& spec, const std::wstring&) {
    return L"-p " + EncodedPassword(spec);
}
std::wstring NoOption(const SetSpec&, const std::wstring&) {
    return L"";
}

// The cases marked false have no information file, so the tool has to notice the damage from the
// pieces alone. Cutting 100 bytes from piece 2 leaves 99900 against the 100000 in the expected
// record.
const Damage kDamages[] = {
    {"truncated piece", std::nullopt, true, [](auto& f) { Truncate(Piece(f, 2), 100); }, NoOption,
     L"\"ｴﾗｰ\",\"分割ファイルのサイズが一致しません [検査情報:100000]\""},
    {"changed byte", std::nullopt, true,
     [](auto& f) {
         // XOR with a nonzero mask is certain to change the byte and leaves the size alone, so
         // only the checksum can tell. Offset 12345 lies well inside the full third piece.
         auto bytes = ReadBytes(Piece(f, 3));
         bytes[12345] ^= 0x40;
         WriteBytes(Piece(f, 3), bytes);
     },
     NoOption, L"\"ｴﾗｰ\",\"分割ファイルのチェックサムが一致しません [検査情報:"},
    {"missing middle piece", std::nullopt, true, [](auto& f) { DeleteFileW(Piece(f, 2).c_str()); }, NoOption,
     L"\"ｴﾗｰ\",\"分割ファイルが存在しません\""},
    {"missing middle piece, no information file", std::nullopt, false,
     [](auto& f) { DeleteFileW(Piece(f, 2).c_str()); }, NoOption, L"\"ｴﾗｰ\",\"分割ファイルが存在しません\""},
    {"missing last piece", std::nullopt, true, [](auto& f) { DeleteFileW(Piece(f, 4).c_str()); }, NoOption,
     L"\"ｴﾗｰ\",\"分割ファイルが存在しません\""},
    {"information file with a wrong count", std::nullopt, true,
     [](auto& f) {
         // Changes the digit at the start of the file to 5, while the set has four pieces.
         auto bytes = ReadBytes(f + kName + L".tcm");
         bytes[0] = '5';
         WriteBytes(f + kName + L".tcm", bytes);
     },
     NoOption, L"\"ｴﾗｰ\",\"検査情報ファイル["},
    {"wrong password with -p", CipherKind::Camellia, true, [](auto&) {},
     [](const SetSpec& spec, auto&) {
         // Encodes from a changed copy: the set on disk keeps its own password, and the option is
         // still well formed but gives one that does not match.
         SetSpec wrong = spec;
         wrong.password = "secreT";
         return L"-p " + EncodedPassword(wrong);
     },
     L"\"ｴﾗｰ\",\"パスワードが一致しません\""},
    {"wrong password with -pf", CipherKind::Blowfish, true,
     [](auto& f) {
         // The option's reader stops at the line end, so the password tried is "no".
         WriteBytes(f + L"pw.txt", {'n', 'o', '\r', '\n'});
     },
     [](const SetSpec&, const std::wstring& f) { return L"-pf \"" + f + L"pw.txt\""; },
     L"\"ｴﾗｰ\",\"パスワードが一致しません\""},
    {"no password at all", CipherKind::Auto, true, [](auto&) {}, NoOption, L"\"ｴﾗｰ\",\"パスワードが一致しません\""},
    {"encrypted, short last piece, no information file", CipherKind::Camellia, false,
     [](auto& f) { Truncate(Piece(f, 4), 16); }, PasswordOption,
     L"\"ｴﾗｰ\",\"分割ファイルの合計サイズが一致しません [分割:"},
    {"no split file", std::nullopt, true,
     [](auto& f) {
         // With all four pieces gone the expected record is a different one from that for a single
         // missing piece.
         for (int k = 1; k <= 4; ++k) DeleteFileW(Piece(f, k).c_str());
     },
     NoOption, L"\"ｴﾗｰ\",\"復元ファイルが存在しません\""},
};

class RestoreDamage : public ::testing::TestWithParam<Damage> {};

// Runs with -r, which asks for the pieces to be deleted after a restore, so the unchanged folder
// shows that a failed run does not get that far.
TEST_P(RestoreDamage, FailsWithItsRecordAndLeavesTheSet) {
    const Damage& c = GetParam();
    TempFolder folder(L"損傷");
    SetSpec spec;
    spec.name = kName;
    spec.data = PatternBytes(350000, 5);
    spec.pieceSize = 100000;
    spec.cipher = c.cipher;
    spec.infoFile = c.infoFile;
    MakeSplitSet(folder.Path(), spec);
    c.damage(folder.Path());
    // Taken after the damage, so that pieces deleted on purpose are not held against the tool.
    const auto before = ListFolder(folder.Path());

    // The tool's exit code is 0 for a failed run and 1 for a restore, the reverse of the usual
    // custom. Without -l there would be no log to look at.
    EXPECT_EQ(RunRestoreTool(folder.Path(), kName, L"-s -v -r -l " + c.options(spec, folder.Path())), 0u) << c.label;
    const auto log = LogLines(folder / (kName + L".log"));
    EXPECT_TRUE(HasLine(log, c.record)) << c.label;
    EXPECT_TRUE(HasLine(log, L"\"終了\",\"エラー ")) << c.label;
    EXPECT_FALSE(FileExists(folder / kName)) << c.label;
    auto after = ListFolder(folder.Path());
    // The log is the one new file allowed.
    std::erase(after, kName + L".log");
    EXPECT_EQ(after, before) << c.label;
}

// Named by index because the labels have spaces and commas, which test names can't hold.
INSTANTIATE_TEST_SUITE_P(Sets, RestoreDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The file-system and free-space refusals, fed through the test build's volume switch and a split file
// without data that makes the restore file larger than the volume.
TEST(RestoreRefusal, FatVolumeAndFreeSpace) {
    struct Case {
        const char* label;
        const wchar_t* volumeFs;
        int64_t firstPieceSize;
        std::wstring options;
        std::wstring record;
    } cases[] = {
        {"FAT32 above 4 GB", L"=FAT32", 4294967296LL, L"",
         L"\"ｴﾗｰ\",\"４ＧＢ以上のファイルを作成することができません\""},
        {"query fails", L"=UNKNOWN", 0, L"", L"\"ｴﾗｰ\",\"４ＧＢ以上のファイルを作成することができません\""},
        {"free space", L"", 1LL << 42, L"-f", L"\"ｴﾗｰ\",\"復元先空き容量が不足しています ["},
    };
    // The FAT32 case needs a first piece of 4294967296 bytes, one more than such a volume takes in
    // a file. The free-space case uses 1 << 42, which is 4 TiB. A size of 0 leaves the 1000-byte
    // set as made, so with an unknown file system even that is refused.
    for (const Case& c : cases) {
        TempFolder folder;
        SetSpec spec;
        spec.name = L"big.iso";
        spec.data = PatternBytes(1000, 1);
        spec.testBuild = true;
        MakeSplitSet(folder.Path(), spec);
        if (c.firstPieceSize > 0) WriteSparse(folder / L"big.iso.001", c.firstPieceSize);
        // The value is the temporary folder's drive and the case's suffix, such as C:=FAT32. The
        // empty suffix gives no value, which leaves the free-space case without a named file
        // system.
        const ScopedEnvironment hook(L"QUENDRA_TEST_VOLUME_FS",
                                     *c.volumeFs ? std::optional(folder.Path().substr(0, 2) + c.volumeFs) : std::nullopt);
        const DWORD code = RunRestoreTool(folder.Path(), spec.name, L"-l " + c.options);
        EXPECT_EQ(code, 0u) << c.label;
        EXPECT_TRUE(HasLine(LogLines(folder / L"big.iso.log"), c.record)) << c.label;
        EXPECT_FALSE(FileExists(folder / L"big.iso")) << c.label;
    }
}

// Here 5000 bytes stand for a file within the limit, and the run succeeds with code 1. The file
// system is given in lower case while the log is to show FAT16.
TEST(RestoreRefusal, FatVolumeTakesUpToFourGigabytesLessOneByte) {
    TempFolder folder;
    SetSpec spec;
    spec.name = L"small.bin";
    spec.data = PatternBytes(5000, 2);
    spec.testBuild = true;
    MakeSplitSet(folder.Path(), spec);
    const ScopedEnvironment hook(L"QUENDRA_TEST_VOLUME_FS", folder.Path().substr(0, 2) + L"=fat16");
    const DWORD code = RunRestoreTool(folder.Path(), spec.name, L"-s -l");
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(HasLine(LogLines(folder / L"small.bin.log"), L"\"ﾌｫｰﾏｯﾄ\",\"FAT16\""));
}

// An 8 MB volume mounted on a folder of a drive with far more room: the free space checked is that
// of the output folder's own volume, so a restore that does not fit is refused before it is written.
TEST(RestoreMountedFolder, FreeSpaceIsTheMountedVolumes) {
    wchar_t mounted[1024] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_TEST_MOUNTED_FOLDER", mounted, 1024) == 0) {
        GTEST_SKIP() << "no mounted folder (runner/tests/with-small-drive mounts one as root)";
    }
    // Joined without a separator, so the variable has to end in a backslash. The space in the
    // folder name is why the option is quoted.
    const std::wstring out = std::wstring(mounted) + L"復元 先\\";
    // 10 MiB can't fit on the 8 MiB volume and 1 MiB can, so the same folder sees one refusal and
    // one restore.
    for (const size_t size : {10u << 20, 1u << 20}) {
        TempFolder folder;
        SetSpec spec;
        spec.name = L"載る.bin";
        spec.data = PatternBytes(size, 3);
        MakeSplitSet(folder.Path(), spec);
        const bool fits = size < (8u << 20);
        EXPECT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-f -s -l -o " + Quote(out)), fits ? 1u : 0u);
        const auto log = LogLines(out + spec.name + L".log");
        if (fits) {
            EXPECT_EQ(ReadBytes(out + spec.name), spec.data);
            EXPECT_TRUE(HasLine(log, L"\"空き容量\",\"")) << size;
        } else {
            const std::wstring prefix = L"\"ｴﾗｰ\",\"復元先空き容量が不足しています [";
            const auto line = std::find_if(log.begin(), log.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
            ASSERT_NE(line, log.end());
            // Reads the digits right after the bracket and stops at the first other character. It
            // throws if there are none, which fails the test.
            const int64_t freeBytes = std::stoll(line->substr(prefix.size()));
            EXPECT_GT(freeBytes, 0);
            // A figure above 8 MiB would have come from the larger drive that holds the mount
            // point.
            EXPECT_LE(freeBytes, 8 << 20);
            // Nothing but the log may be there, not even a partly written restore file.
            EXPECT_EQ(ListFolder(out), std::vector<std::wstring>{spec.name + L".log"});
        }
        // Gives the space back before the next size is tried.
        RemoveTree(out);
    }
}

// Run by tests/support/with-fat-drive: the shipped restore tool writing to a real FAT32 volume (mounted
// with fusefat), which the real volume query tells by its boot sector: a small set is restored there,
// a restore file over 4 GB - 1 is refused before anything is written. fusefat takes long names in
// ASCII only.
TEST(FatDrive, RestoreOntoARealFatVolume) {
    // The value is a drive without a trailing backslash, as the folder is appended with one.
    const std::wstring drive = Environment(L"QUENDRA_TEST_FAT_DRIVE");
    if (drive.empty()) GTEST_SKIP() << "no FAT volume (tests/support/with-fat-drive mounts one as root)";
    const std::wstring out = drive + L"\\restored here\\";
    // Fails if the folder is still there from a run that broke off, so both parts start with an
    // empty one.
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    {
        // 300000 bytes in pieces of 100000 make exactly three full pieces, with no shorter last
        // one.
        TempFolder folder;
        SetSpec spec;
        spec.name = L"small set.bin";
        spec.data = PatternBytes(300000, 2);
        spec.pieceSize = 100000;
        MakeSplitSet(folder.Path(), spec);
        EXPECT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-s -v -l -o " + Quote(out)), 1u);
        EXPECT_EQ(ReadBytes(out + spec.name), spec.data);
        EXPECT_TRUE(HasLine(LogLines(out + spec.name + L".log"), L"\"ﾌｫｰﾏｯﾄ\",\"FAT32\""));
    }
    {
        TempFolder folder;
        SetSpec spec;
        spec.name = L"big.iso";
        spec.data = PatternBytes(1000, 1);
        MakeSplitSet(folder.Path(), spec);
        // Makes the first piece 4294967296 bytes, one over the limit. It is written sparse, so the
        // temporary folder's drive need not hold 4 GiB of data.
        WriteSparse(folder / L"big.iso.001", 4294967296LL);
        EXPECT_EQ(RunRestoreTool(folder.Path(), spec.name, L"-l -o " + Quote(out)), 0u);
        EXPECT_TRUE(HasLine(LogLines(out + L"big.iso.log"),
                            L"\"ｴﾗｰ\",\"４ＧＢ以上のファイルを作成することができません\""));
        EXPECT_FALSE(FileExists(out + spec.name));
    }
    RemoveTree(out);
}

}  // namespace
}  // namespace quendra::restore::test

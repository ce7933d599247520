// The real QuendraRun.exe on temporary folders: what a split writes (pieces, side files, logs,
// times) for each kind of source and destination.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/tests/split_run_support.h"
#include "shared/path_text.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
using Bytes = std::vector<std::uint8_t>;

// Sizes around the edges of a 1 MB split with a 1 MB buffer: pieces, restore information, log,
// times, and the pieces joined back into the source.
TEST(SplitRun, PlainSplitAroundTheEdges) {
    Fixture f;
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{1}, MB, MB + 1, 2 * MB + 12345}) {
        SCOPED_TRACE(size);
        const std::wstring name = L"動画 " + std::to_wstring(size) + L".bin";
        const Bytes data = PatternBytes(static_cast<size_t>(size), static_cast<std::uint32_t>(size) + 3);
        WriteBytes(f.source / name, data);
        SetOldTimes(f.source / name);
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -t 1 -k -l -m -b", f.out.Path(), f.source / name)), 0u);

        const int pieces = static_cast<int>((size + MB - 1) / MB);
        for (int k = 1; k <= pieces; ++k) EXPECT_TRUE(HasOldTimes(Piece(f.out.Path(), name, k))) << k;
        EXPECT_FALSE(FileExists(Piece(f.out.Path(), name, pieces + 1)));
        Bytes joined;
        std::vector<std::wstring> expectedTcm{std::to_wstring(pieces)};
        for (int k = 1; k <= pieces; ++k) {
            const Bytes piece = ReadBytes(Piece(f.out.Path(), name, k));
            expectedTcm.push_back(TcmLine(k, ExpectedChecksum(piece), static_cast<std::int64_t>(piece.size())));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, data);

        const LogRows log = ReadLog(f.out / (name + L".log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().first, L"分割開始");
        EXPECT_EQ(log.back().first, L"分割終了");
        EXPECT_EQ(log.back().second.substr(0, 3), L"正常 ");
        if (pieces == 0) {  // an empty source leaves no output but its log
            EXPECT_FALSE(FileExists(f.out / (name + L".tcm")));
            EXPECT_FALSE(FileExists(f.out / (name + L".exe")));
            continue;
        }
        EXPECT_EQ(TcmLines(f.out / (name + L".tcm")), expectedTcm);
        EXPECT_EQ(ReadBytes(f.out / (name + L".exe")), f.runner.RestoreTool());
        std::vector<std::wstring> expectedItems{L"分割開始", L"作業件数", L"処理ﾌｧｲﾙ", L"出力ﾌｫﾙﾀﾞ", L"ﾌｧｲﾙｻｲｽﾞ",
                                                L"空きｻｲｽﾞ", L"分割ｻｲｽﾞ", L"ﾊﾞｯﾌｧｻｲｽﾞ", L"復元ﾂｰﾙ", L"検査ﾌｧｲﾙ"};
        for (int k = 1; k <= pieces; ++k) {
            expectedItems.insert(expectedItems.end(), {L"出力ﾌｧｲﾙ", L"出力ｻｲｽﾞ", L"ﾁｪｯｸｻﾑ"});
        }
        expectedItems.push_back(L"分割終了");
        EXPECT_EQ(Items(log), expectedItems);
        EXPECT_EQ(Content(log, L"処理ﾌｧｲﾙ"), f.source / name);
        EXPECT_EQ(Content(log, L"出力ﾌｫﾙﾀﾞ"), f.out.Path());
        EXPECT_EQ(Content(log, L"分割ｻｲｽﾞ"), L"1.00 MB (1,048,576 Byte)");
        EXPECT_EQ(Content(log, L"ﾊﾞｯﾌｧｻｲｽﾞ"), L"1 MB (1,048,576 Byte)");
        EXPECT_EQ(Content(log, L"作業件数"), L"1 / 1 件");
    }
}

// Every cipher: padded pieces that decrypt on their own, the password file byte for byte, and the
// restore information over the stored bytes.
TEST(SplitRun, EncryptedSplitWithEachCipher) {
    Fixture f;
    const std::wstring password = L"秘密のパスワード";
    f.runner.WriteHandOver(password);
    const std::string keyText = "\x94\xe9\x96\xa7\x82\xcc\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68";  // cp932
    const std::wstring name = L"archive.part1.rar";
    const std::int64_t size = 2 * MB + 1003;
    const Bytes data = PatternBytes(static_cast<size_t>(size), 77);
    WriteBytes(f.source / name, data);
    struct Case {
        int kind;
        std::int64_t unit;
        const wchar_t* label;
    };
    for (const Case& c : {Case{0, 1024, L"あり(自動)"}, Case{1, 8, L"あり(Blowfish)"}, Case{2, 16, L"あり(Camellia)"}}) {
        SCOPED_TRACE(c.kind);
        TempFolder out(L"暗号");
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -t 1 -k -l -m -w " + std::to_wstring(c.kind), out.Path(),
                                                    f.source / name)),
                  0u);
        // NAME.pwd: kind, check text of the set name under the password, plain size.
        Bytes check = PaddedTextCopy(name);
        const auto checkLength = static_cast<std::int32_t>(check.size() - 2);
        CamelliaSetKeyEncryptText(check, keyText, checkLength, 256);
        CamelliaRelease();
        const std::string pwd = std::to_string(c.kind) + "\r\n" + HexEncode(check.data(), size_t(checkLength)) +
                                "\r\n" + std::to_string(size) + "\r\n";
        const Bytes pwdBytes = ReadBytes(out / (name + L".pwd"));
        EXPECT_EQ(std::string(pwdBytes.begin(), pwdBytes.end()), pwd);
        EXPECT_EQ(ReadBytes(out / (name + L".exe")), f.runner.RestoreTool());  // encryption always brings the tool

        Bytes joined;
        const auto lines = TcmLines(out / (name + L".tcm"));
        ASSERT_EQ(lines.size(), 4u);
        for (int k = 1; k <= 3; ++k) {
            const Bytes stored = ReadBytes(Piece(out.Path(), name, k));
            const std::int64_t plain = std::min(MB, size - (k - 1) * MB);
            EXPECT_EQ(static_cast<std::int64_t>(stored.size()), (plain + c.unit - 1) / c.unit * c.unit);
            EXPECT_EQ(lines[k], TcmLine(k, ExpectedChecksum(stored), static_cast<std::int64_t>(stored.size())));
            const Bytes decrypted = DecryptPiece(stored, static_cast<CipherKind>(c.kind), keyText, MB);
            joined.insert(joined.end(), decrypted.begin(), decrypted.begin() + plain);
        }
        EXPECT_EQ(joined, data);
        const LogRows log = ReadLog(out / (name + L".log"));
        EXPECT_EQ(Content(log, L"暗号化"), c.label);
        EXPECT_EQ(Content(log, L"ﾊﾟｽﾜｰﾄﾞﾌｧｲﾙ"), out / (name + L".pwd"));
    }
}

// Without a usable hand-over file the password is empty: data and check text under the empty key.
TEST(SplitRun, MissingOrForeignHandOverGivesTheEmptyPassword) {
    const std::wstring name = L"a.bin";
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        Fixture f;
        if (foreign) f.runner.WriteHandOver(L"pass", "OTHER-COMPUTER");
        const Bytes data = PatternBytes(5000, 5);
        WriteBytes(f.source / name, data);
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -k -m -w 2", f.out.Path(), f.source / name)), 0u);
        const Bytes pwd = ReadBytes(f.out / (name + L".pwd"));
        EXPECT_EQ(SplitLines(std::wstring(pwd.begin(), pwd.end()))[1], std::wstring(L"") +
                  [&] {
                      const std::string text = PasswordCheckText(name, "");
                      return std::wstring(text.begin(), text.end());
                  }());
        const Bytes plain = DecryptPiece(ReadBytes(Piece(f.out.Path(), name, 1)), CipherKind::Camellia, "", 2 * MB);
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 5000), data);
    }
}

// More sources than the 64 fields the command line was once cut into: every one is split.
TEST(SplitRun, SeventySources) {
    Fixture f;
    std::wstring arguments = L"-s 1 -k -m " + Quote(f.out.Path());
    for (int i = 0; i < 70; ++i) {
        const std::wstring name = L"元" + std::to_wstring(i) + L".bin";
        WriteBytes(f.source / name, PatternBytes(static_cast<size_t>(100 + i), static_cast<std::uint32_t>(i)));
        arguments += L" " + Quote(f.source / name);
    }
    ASSERT_EQ(RunSplit(f.runner, arguments), 0u);
    for (int i = 0; i < 70; ++i) {
        SCOPED_TRACE(i);
        const std::wstring name = L"元" + std::to_wstring(i) + L".bin";
        EXPECT_EQ(ReadBytes(Piece(f.out.Path(), name, 1)),
                  PatternBytes(static_cast<size_t>(100 + i), static_cast<std::uint32_t>(i)));
        EXPECT_TRUE(FileExists(f.out / (name + L".tcm")));
    }
    EXPECT_EQ(ListFolder(f.out.Path()).size(), 210u);
}

TEST(SplitRun, FolderSources) {
    Fixture f;
    CreateDirectoryW((f.source / L"下層").c_str(), nullptr);
    WriteBytes(f.source / L"top.bin", PatternBytes(10, 1));
    WriteBytes(f.source / L"hidden.bin", PatternBytes(11, 2));
    SetFileAttributesW((f.source / L"hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(f.source / L"system.bin", PatternBytes(12, 3));
    SetFileAttributesW((f.source / L"system.bin").c_str(), FILE_ATTRIBUTE_SYSTEM);
    WriteBytes(f.source / L"下層\\deep.bin", PatternBytes(13, 4));

    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -m", f.out.Path(), f.source.Path())), 0u);
    EXPECT_EQ(ListFolder(f.out.Path()), (std::vector<std::wstring>{L"hidden.bin.001", L"top.bin.001"}));

    TempFolder deep(L"再帰");
    const std::wstring target = deep / L"新規\\";  // -u creates the destination as well
    ASSERT_EQ(RunSplit(f.runner,
                       SplitArguments(L"-s 1 -u -m", target, f.source.Path().substr(0, f.source.Path().size() - 1))),
              0u);
    EXPECT_EQ(ListFolder(target), (std::vector<std::wstring>{L"hidden.bin.001", L"top.bin.001", L"下層"}));
    EXPECT_EQ(ReadBytes(target + L"下層\\deep.bin.001"), PatternBytes(13, 4));
}

// Linked folders inside a folder source (one leads back to a parent, one out of the source) are
// not entered; each is listed as skipped, and the files around them are split as usual.
TEST(SplitRun, LinkedFoldersAreSkipped) {
    Fixture f;
    TempFolder outside(L"外側");
    WriteBytes(outside / L"outside.bin", PatternBytes(30, 9));
    CreateDirectoryW((f.source / L"下層").c_str(), nullptr);
    WriteBytes(f.source / L"top.bin", PatternBytes(10, 1));
    WriteBytes(f.source / L"下層\\deep.bin", PatternBytes(13, 4));
    const std::wstring loop = f.source / L"下層\\上へ", away = f.source / L"外へ";
    // The links go first: removing the folders would otherwise walk through them.
    struct Links {
        std::vector<std::wstring> paths;
        ~Links() {
            for (const std::wstring& path : paths) RemoveFolderLink(path);
        }
    } links{{loop, away}};
    const std::wstring made = MakeFolderLink(loop, f.source.Path());
    ASSERT_FALSE(made.empty()) << "no folder link could be made";
    ASSERT_EQ(MakeFolderLink(away, outside.Path()), made);
    SCOPED_TRACE(made);

    const std::wstring target = f.out / L"再帰\\";
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -u -l -m", target, f.source.Path())), 0u);
    EXPECT_EQ(ListFolder(target), (std::vector<std::wstring>{L"top.bin.001", L"top.bin.log", L"下層"}));
    EXPECT_EQ(ListFolder(target + L"下層\\"), (std::vector<std::wstring>{L"deep.bin.001", L"deep.bin.log"}));
    EXPECT_EQ(ReadBytes(target + L"下層\\deep.bin.001"), PatternBytes(13, 4));
    // The rows come before the first file's, so they are in the log of whichever file came first.
    std::vector<std::wstring> skipped;
    for (const std::wstring& log : {target + L"top.bin.log", target + L"下層\\deep.bin.log"}) {
        for (const auto& [item, content] : ReadLog(log)) {
            if (item == L"ﾘﾝｸﾌｫﾙﾀﾞ") skipped.push_back(content);
        }
    }
    std::vector<std::wstring> expected{away + L" をスキップ", loop + L" をスキップ"};
    std::sort(skipped.begin(), skipped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(skipped, expected);
}

TEST(SplitRun, SmallFilesCopiedAsTheyAre) {
    Fixture f;
    WriteBytes(f.source / L"exact.bin", PatternBytes(MB, 1));
    WriteBytes(f.source / L"more.bin", PatternBytes(MB + 1, 2));
    SetOldTimes(f.source / L"exact.bin");
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -o -k -b -m", f.out.Path(), f.source / L"exact.bin") + L" " +
                                     Quote(f.source / L"more.bin")),
              0u);
    EXPECT_TRUE(HasOldTimes(f.out / L"exact.bin"));
    EXPECT_EQ(ListFolder(f.out.Path()), (std::vector<std::wstring>{L"exact.bin", L"more.bin.001", L"more.bin.002",
                                                                   L"more.bin.exe", L"more.bin.sha256", L"more.bin.tcm"}));
    EXPECT_EQ(ReadBytes(f.out / L"exact.bin"), PatternBytes(MB, 1));
}

TEST(SplitRun, FatDestinationCapsTheSplitSize) {
    Fixture f(RunnerBuild::Test);
    f.runner.WriteHandOver(L"pw");
    WriteBytes(f.source / L"f.bin", PatternBytes(3000, 3));
    // Cleared however the test ends: a hook left set would make every later runner of this process see FAT.
    const quendra::test::ScopedEnvironment fatHook(L"QUENDRA_TEST_VOLUME_FS", f.out.Path().substr(0, 2) + L"=FAT32");
    struct Case {
        const wchar_t* options;
        const wchar_t* splitSize;
        bool warning;
    };
    for (const Case& c : {Case{L"-s 4096", L"4.00 GB (4,294,967,295 Byte)", false},
                          Case{L"-s 5000", L"4.00 GB (4,294,967,295 Byte)", true},
                          Case{L"-s 5000 -w 2", L"4.00 GB (4,294,966,272 Byte)", true},
                          Case{L"-s 4095", L"4.00 GB (4,293,918,720 Byte)", false}}) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(RunSplit(f.runner,
                           SplitArguments(std::wstring(c.options) + L" -l -m", f.out.Path(), f.source / L"f.bin")),
                  0u);
        const LogRows log = ReadLog(f.out / L"f.bin.log");
        EXPECT_EQ(Content(log, L"分割ｻｲｽﾞ"), c.splitSize);
        EXPECT_EQ(Content(log, L"警告"), c.warning ? L"出力先がFAT32のため、分割ｻｲｽﾞを4GBに調整します" : L"(none)");
    }
}

// Run by tests/support/with-fat-drive: the shipped runner, whose destination is a real FAT16 volume
// (the device of the drive; its files on a tmpfs, since the mounted FAT reports no free space), caps
// the split size through the real volume query.
TEST(FatDrive, RunnerCapsTheSplitSize) {
    const std::wstring drive = Environment(L"QUENDRA_TEST_FAT_DEVICE_DRIVE");
    if (drive.empty()) GTEST_SKIP() << "no FAT volume (tests/support/with-fat-drive links one as root)";
    Fixture f;
    const Bytes data = PatternBytes(3000, 3);
    WriteBytes(f.source / L"f.bin", data);
    const std::wstring out = drive + L"\\分割 先\\";
    for (const auto& [options, warning] : {std::pair{L"-s 4096", false}, std::pair{L"-s 5000", true}}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(std::wstring(options) + L" -l -m", out, f.source / L"f.bin")), 0u);
        const LogRows log = ReadLog(out + L"f.bin.log");
        EXPECT_EQ(Content(log, L"分割ｻｲｽﾞ"), L"4.00 GB (4,294,967,295 Byte)");
        EXPECT_EQ(Content(log, L"警告"), warning ? L"出力先がFAT32のため、分割ｻｲｽﾞを4GBに調整します" : L"(none)");
        RemoveTree(out);
    }
}

}  // namespace
}  // namespace quendra::runner::test

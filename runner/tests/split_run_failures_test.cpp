// The real QuendraRun.exe on temporary folders: split files, side files, logs and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "runner/tests/runner_harness.h"
#include "shared/codepage.h"
#include "shared/error_text.h"
#include "shared/path_text.h"
#include "shared/split_set.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t MB = 1048576;

std::wstring Piece(const std::wstring& folder, const std::wstring& name, int k) {
    return PieceFileName(folder, name, k);
}

std::vector<std::wstring> TcmLines(const std::wstring& path) { return SplitLines(ReadAnsiText(path)); }

std::wstring TcmLine(int number, std::uint32_t checksum, std::int64_t size) {
    wchar_t text[64];
    swprintf(text, 64, L"%03d %08x %lld", number, checksum, static_cast<long long>(size));
    return text;
}

struct Fixture {
    explicit Fixture(RunnerBuild build = RunnerBuild::Shipped) : runner(true, build) {}
    RunnerFolder runner;
    TempFolder source{L"元"};
    TempFolder out{L"出力"};
};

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

TEST(SplitRun, BadCommandLine) {
    Fixture f;
    {
        ChildProcess child(f.runner.Program(), Quote(f.out.Path()), f.runner.Path());
        EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK), L"コマンド引数が間違っています。");
        EXPECT_EQ(child.Wait(), 999u);
    }
    WriteBytes(f.source / L"x.bin", PatternBytes(10));
    {
        ChildProcess child(f.runner.Program(), SplitArguments(L"-s 1 -w 3", f.out.Path(), f.source / L"x.bin"),
                           f.runner.Path());
        EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK), L"コマンド引数が間違っています。");
        EXPECT_EQ(child.Wait(), 999u);
    }
    // A destination without a source (also an empty quoted one) does nothing: the same refusal.
    for (const std::wstring& arguments :
         {L"-s 1 -k -m " + Quote(f.out.Path()), L"-s 1 -m " + Quote(f.out.Path()) + L" \"\""}) {
        SCOPED_TRACE(arguments);
        ChildProcess child(f.runner.Program(), arguments, f.runner.Path());
        EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK), L"コマンド引数が間違っています。");
        EXPECT_EQ(child.Wait(), 999u);
    }
    EXPECT_TRUE(ListFolder(f.out.Path()).empty());
    // Only options: the current directory is the destination, no source, nothing to do.
    EXPECT_EQ(RunSplit(f.runner, L"-s 1 -m \"\""), 0u);
}

// A failing file ends the run after its log; later files are not processed.
TEST(SplitRun, FailuresEndTheRunWithTheirRow) {
    struct Case {
        const char* what;
        std::wstring options;
        bool destinationExists;
        bool sourceExists;
        const wchar_t* error;
        bool toolPresent = true;
    };
    const Case cases[] = {
        {"missing source", L"-s 1 -l -m", true, false, L"処理ファイルが存在しません"},
        {"missing destination", L"-s 1 -l -m", false, true, L"出力フォルダが存在しません"},
        {"no split size", L"-l -m", true, true, L"分割サイズが指定されていません"},
        {"no restore tool", L"-s 1 -b -l -m", true, true, L"復元ツールが存在しません", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerFolder runner(c.toolPresent);
        TempFolder source(L"元"), parent(L"親");
        const std::wstring out = c.destinationExists ? parent.Path() : parent / L"無い\\";
        if (c.sourceExists) WriteBytes(source / L"a.bin", PatternBytes(100));
        WriteBytes(source / L"b.bin", PatternBytes(100));
        const std::wstring args = c.options + L" " + Quote(out) + L" " + Quote(source / L"a.bin") + L" " +
                                  Quote(source / L"b.bin");
        EXPECT_EQ(RunSplit(runner, args), 99u);
        if (!c.destinationExists) {
            EXPECT_FALSE(FileExists(out));
            continue;  // there is no folder for its log
        }
        const LogRows log = ReadLog(out + L"a.bin.log");
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], std::make_pair(std::wstring(L"ｴﾗｰ"), std::wstring(c.error)));
        EXPECT_EQ(log.back().second.substr(0, 3), L"異常 ");
        EXPECT_FALSE(FileExists(out + L"b.bin.001"));
        EXPECT_FALSE(FileExists(out + L"b.bin.log"));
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

// Destinations that end the run before anything is split: the row, the system's error box where the
// failure is the system's, 99, and nothing written but the log (where there is a folder for it).
TEST(SplitRun, DestinationFailures) {
    struct Case {
        const char* what;
        std::wstring options;
        std::function<void(const Fixture&)> prepare;
        std::wstring destination;  // below the fixture's output folder
        std::wstring source;       // below the fixture's source folder
        bool systemErrorBox;
        std::wstring error;  // the row, in the log at destination + log
        std::wstring log;
        std::vector<std::wstring> left;  // in the output folder afterwards
    };
    const Case cases[] = {
        {"a network place shortcut folder",
         L"-s 1 -b -l -m",
         [](const Fixture& f) { WriteBytes(f.out / L"target.lnk", PatternBytes(20)); },
         L"",
         L"a.bin",
         false,
         L"\n保存先にネットワークプレースフォルダは指定できません。",
         L"a.bin.log",
         {L"a.bin.log", L"target.lnk"}},
        {"a folder that cannot be created",
         L"-s 1 -n -l -m",
         [](const Fixture& f) { WriteBytes(f.out / L"ファイル", PatternBytes(3)); },
         L"ファイル\\出力\\",
         L"a.bin",
         true,
         L"",
         L"",
         {L"ファイル"}},
        {"a sub-folder that cannot be created",
         L"-s 1 -u -l -m",
         [](const Fixture& f) {
             DeleteFileW((f.source / L"a.bin").c_str());
             CreateDirectoryW((f.source / L"下層").c_str(), nullptr);
             CreateDirectoryW((f.source / L"下層\\更に").c_str(), nullptr);
             WriteBytes(f.source / L"下層\\更に\\deep.bin", PatternBytes(13));
             WriteBytes(f.out / L"下層", PatternBytes(3));  // in the way of 下層\更に
         },
         L"",
         L"",
         true,
         L"下層出力フォルダを作成できません",
         L"deep.bin.log",
         {L"deep.bin.log", L"下層"}},
        {"a failed tool copy",
         L"-s 1 -b -l -m",
         [](const Fixture& f) { CreateDirectoryW((f.out / L"a.bin.exe").c_str(), nullptr); },
         L"",
         L"a.bin",
         true,
         L"復元ツールの作成に失敗しました",
         L"a.bin.log",
         {L"a.bin.exe", L"a.bin.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteBytes(f.source / L"a.bin", PatternBytes(100));
        c.prepare(f);
        const std::wstring destination = f.out / c.destination;
        {
            ChildProcess child(f.runner.Program(), SplitArguments(c.options, destination, f.source / c.source),
                               f.runner.Path());
            if (c.systemErrorBox) {
                EXPECT_EQ(AnswerMessageBox(child.ProcessId(), IDOK, L"Error Message").substr(0, 7), L"[Error:");
            }
            EXPECT_EQ(child.Wait(), 99u);
        }
        EXPECT_EQ(ListFolder(f.out.Path()), c.left);
        if (c.log.empty()) continue;
        const LogRows log = ReadLog(destination + c.log);
        ASSERT_GE(log.size(), 2u);
        const std::wstring error = c.error.front() == L'\n' ? destination + c.error : c.error;
        EXPECT_EQ(log[log.size() - 2], std::make_pair(std::wstring(L"ｴﾗｰ"), error));
        EXPECT_EQ(log.back().second.substr(0, 3), L"異常 ");
    }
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

// Two source files of one run whose outputs the file system takes for one name (the same name in
// another case, as a share or the folder below Wine can hold; or the same name from two folders):
// the second is refused before it writes anything, with its row and exit code 99, and the first
// one's set and log stay as it wrote them.
TEST(SplitRun, OutputsOfAnEarlierFileAreNeverReplaced) {
    const auto SourceData = [](size_t i) {
        return PatternBytes((2 - i) * MB + 100 + i, static_cast<std::uint32_t>(i) + 40);
    };
    struct Case {
        const char* name;
        std::vector<std::wstring> paths;  // below the source folder
        bool folderSource;
    };
    for (const Case& c : {Case{"case", {L"Data.bin", L"data.bin"}, true},
                          Case{"folders", {L"一\\x.bin", L"二\\x.bin"}, false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::wstring sources;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const std::wstring path = f.source / c.paths[i];
            const std::wstring folder = path.substr(0, path.rfind(L'\\'));
            CreateDirectoryW(folder.c_str(), nullptr);
            // Moved into place on the host: the Windows side would open the first name again for the second.
            WriteBytes(f.source / L"data.tmp", SourceData(i));
            ASSERT_EQ(RunHostShell("mv " + ShellQuote(HostPath(f.source / L"data.tmp")) + " " +
                                   ShellQuote(HostPath(folder) + "/" + WideToUtf8(LastComponent(path)))),
                      0);
            if (!c.folderSource) sources += L" " + Quote(path);
        }
        const std::wstring arguments =
            c.folderSource ? SplitArguments(L"-s 1 -t 1 -k -l -m -b", f.out.Path(), f.source.Path())
                           : L"-s 1 -t 1 -k -l -m -b " + Quote(f.out.Path()) + sources;
        EXPECT_EQ(RunSplit(f.runner, arguments), 99u);

        // The one split first is the one whose pieces are there.
        const std::vector<std::wstring> names = ListFolder(f.out.Path());
        ASSERT_FALSE(names.empty());
        const std::wstring first = names.front().substr(0, names.front().size() - 4);
        size_t index = 0;
        while (index + 1 < c.paths.size() && LastComponent(c.paths[index]) != first) ++index;
        const Bytes data = SourceData(index);
        const int pieces = static_cast<int>((data.size() + MB - 1) / MB);
        std::vector<std::wstring> expected;
        for (int k = 1; k <= pieces; ++k) expected.push_back(PieceFileName(L"", first, k));
        for (const wchar_t* side : {L".exe", L".log", L".sha256", L".tcm"}) expected.push_back(first + side);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        Bytes joined;
        for (int k = 1; k <= pieces; ++k) {
            const Bytes piece = ReadBytes(Piece(f.out.Path(), first, k));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, data);
        const LogRows log = ReadLog(f.out / (first + L".log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(Content(log, L"処理ﾌｧｲﾙ"), f.source / c.paths[index]);
        EXPECT_EQ(log.back().second.substr(0, 3), L"正常 ");
        EXPECT_EQ(TcmLines(f.out / (first + L".tcm")).front(), std::to_wstring(pieces));
    }
}

// A runner on a system that starts no thread (a test build): the copy thread's start fails with its
// row, the run ends with 99 and its log, and no piece is left.
TEST(SplitRun, AWorkerThatCannotStartEndsTheFile) {
    Fixture f;
    WriteBytes(f.source / L"糸.bin", PatternBytes(3 * MB, 5));
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring program = std::wstring(own).substr(0, std::wstring(own).rfind(L'\\') + 1) +
                                 L"QuendraRunNoThreads.exe";
    EXPECT_EQ(RunProgram(program, SplitArguments(L"-s 1 -t 1 -k -l -m", f.out.Path(), f.source / L"糸.bin")), 99u);
    const LogRows log = ReadLog(f.out / L"糸.bin.log");
    EXPECT_EQ(Content(log, L"ｴﾗｰ"), L"コピー用スレッドの起動に失敗しました");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().second.substr(0, 3), L"異常 ");
    EXPECT_EQ(ListFolder(f.out.Path()), (std::vector<std::wstring>{L"糸.bin.log", L"糸.bin.tcm"}));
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

TEST(SplitRun, IdenticalSetIsSkipped) {
    Fixture f;
    const Bytes data = PatternBytes(MB + 10, 8);
    WriteBytes(f.source / L"a.bin", data);
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -m", f.out.Path(), f.source / L"a.bin")), 0u);
    WriteBytes(f.out / L"a.bin.002", PatternBytes(10, 1));  // same size, other content, other time: a changed set
    {
        // Written within the same second as the source, the piece would still carry its time.
        HANDLE piece = CreateFileW((f.out / L"a.bin.002").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr);
        ASSERT_NE(piece, INVALID_HANDLE_VALUE);
        FILETIME old = {0xD53E8000u, 0x019DB1DEu};  // 1 January 1970: long before any source
        EXPECT_TRUE(SetFileTime(piece, nullptr, nullptr, &old));
        CloseHandle(piece);
    }
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -q -l -m", f.out.Path(), f.source / L"a.bin")), 0u);
    EXPECT_EQ(ReadBytes(f.out / L"a.bin.002"), Bytes(data.begin() + MB, data.end()));  // split again

    DeleteFileW((f.out / L"a.bin.log").c_str());
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -q -l -m", f.out.Path(), f.source / L"a.bin")), 0u);
    const LogRows log = ReadLog(f.out / L"a.bin.log");
    EXPECT_EQ(Content(log, L"同一ﾌｧｲﾙ"), f.source / L"a.bin" + L" をスキップ");
    const auto items = Items(log);
    EXPECT_EQ(items.back(), L"分割終了");
    EXPECT_EQ(std::count(items.begin(), items.end(), L"出力ﾌｧｲﾙ"), 0);

    // The source's own folder as the destination: the source alone is not a split of itself.
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -q -m", f.source.Path(), f.source / L"a.bin")), 0u);
    EXPECT_EQ(ReadBytes(f.source / L"a.bin.001"), Bytes(data.begin(), data.begin() + MB));
}

// -e: Yes overwrites, No keeps the file (its line still written, from the source data), Cancel
// ends the run and deletes only what this run wrote.
TEST(SplitRun, OverwriteQuestion) {
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt);
        Fixture f;
        if (encrypt) f.runner.WriteHandOver(L"pw");
        const std::wstring options = std::wstring(L"-s 1 -t 1 -k -m -e") + (encrypt ? L" -w 0" : L"");
        const Bytes data = PatternBytes(3 * MB - 7, 12);
        WriteBytes(f.source / L"s.bin", data);
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(options, f.out.Path(), f.source / L"s.bin")), 0u);
        const auto firstTcm = TcmLines(f.out / L"s.bin.tcm");
        const Bytes kept2 = ReadBytes(f.out / L"s.bin.002");
        const Bytes stranger = PatternBytes(100, 99);
        WriteBytes(f.out / L"s.bin.003", stranger);

        {
            ChildProcess child(f.runner.Program(), SplitArguments(options, f.out.Path(), f.source / L"s.bin"),
                               f.runner.Path());
            const std::wstring question = AnswerMessageBox(child.ProcessId(), IDYES);
            EXPECT_EQ(question, f.out / L"s.bin.001" + L"\n出力先に同名のファイルが存在します. 上書きしますか？");
            AnswerMessageBox(child.ProcessId(), IDNO);
            AnswerMessageBox(child.ProcessId(), IDNO);
            EXPECT_EQ(child.Wait(), 0u);
        }
        EXPECT_EQ(ReadBytes(f.out / L"s.bin.002"), kept2);
        EXPECT_EQ(ReadBytes(f.out / L"s.bin.003"), stranger);  // kept, though it is not what the source holds
        // The kept files' lines describe the source data as this run would have stored it.
        EXPECT_EQ(TcmLines(f.out / L"s.bin.tcm"), firstTcm);

        {
            ChildProcess child(f.runner.Program(), SplitArguments(options, f.out.Path(), f.source / L"s.bin"),
                               f.runner.Path());
            AnswerMessageBox(child.ProcessId(), IDYES);
            AnswerMessageBox(child.ProcessId(), IDNO);
            AnswerMessageBox(child.ProcessId(), IDCANCEL);
            EXPECT_EQ(child.Wait(), 1u);
        }
        std::vector<std::wstring> left{L"s.bin.002", L"s.bin.003"};
        EXPECT_EQ(ListFolder(f.out.Path()), left);  // the overwritten .001 and every side file are gone
    }
}

// A source that changes while it is split: the run is held at the overwrite question of one piece
// while a host process (not bound by the runner's sharing rules) changes the file. The file fails
// with its row and 99, and none of its set is left to restore into a file that never existed.
TEST(SplitRun, SourceChangedWhileSplitFails) {
    struct Case {
        const char* what;
        int heldPiece;
        bool encrypt;
        std::string command;  // the source's quoted host path follows
    };
    const Case cases[] = {
        {"cut before the planned end", 2, false, "truncate -s 1048676"},
        {"cut, encrypted", 2, true, "truncate -s 1049576"},
        {"grown after it was measured", 3, false, "truncate -s +5000"},
        {"rewritten at its size", 3, false, "dd if=/dev/zero bs=16 count=1 conv=notrunc status=none of="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.encrypt) f.runner.WriteHandOver(L"pw");
        const std::wstring source = f.source / L"変わる.bin";
        WriteBytes(source, PatternBytes(3 * MB - 7, 21));
        SetOldTimes(source);
        WriteBytes(Piece(f.out.Path(), L"変わる.bin", c.heldPiece), PatternBytes(10, 1));
        const std::wstring options = std::wstring(L"-s 1 -t 1 -k -b -l -m -e") + (c.encrypt ? L" -w 2" : L"");
        {
            ChildProcess child(f.runner.Program(), SplitArguments(options, f.out.Path(), source), f.runner.Path());
            ASSERT_NE(FindTitledWindow(child.ProcessId(), L"QuendraRun"), nullptr);
            const std::string separator = c.command.back() == '=' ? "" : " ";
            EXPECT_EQ(RunHostShell(c.command + separator + ShellQuote(HostPath(source))), 0);
            AnswerMessageBox(child.ProcessId(), IDYES);
            EXPECT_EQ(child.Wait(), 99u);
        }
        EXPECT_EQ(ListFolder(f.out.Path()), std::vector<std::wstring>{L"変わる.bin.log"});
        const LogRows log = ReadLog(f.out / L"変わる.bin.log");
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2],
                  std::make_pair(std::wstring(L"ｴﾗｰ"), std::wstring(L"処理ファイルが分割中に変更されました")));
        EXPECT_EQ(log.back().second.substr(0, 3), L"異常 ");
    }
}

// The same while the verification pass reads the pieces back: the test switch of the runner's test
// build pauses the pass as it starts, the host cuts the source, the pass resumes. The pieces match
// what was read, yet the file they came from is no longer there: the file fails and its set goes.
TEST(SplitRun, SourceChangedDuringVerificationFails) {
    Fixture f(RunnerBuild::Test);
    const std::wstring source = f.source / L"検査中.bin";
    WriteBytes(source, PatternBytes(3 * MB - 7, 22));
    std::unique_ptr<ChildProcess> child;
    {
        const ScopedEnvironment pauseVerification(L"QUENDRA_TEST_PAUSE_VERIFICATION", L"1");
        child = std::make_unique<ChildProcess>(
            f.runner.Program(), SplitArguments(L"-s 1 -t 1 -k -v -l -m", f.out.Path(), source), f.runner.Path());
    }
    const HWND dialog = FindProgressDialog(child->ProcessId());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(GetDlgItem(dialog, kPauseButton)) == L"分割再開(&S)"; }));
    EXPECT_EQ(RunHostShell("truncate -s 1048676 " + ShellQuote(HostPath(source))), 0);
    ClickButton(dialog, kPauseButton);
    EXPECT_EQ(child->Wait(), 99u);
    EXPECT_EQ(ListFolder(f.out.Path()), std::vector<std::wstring>{L"検査中.bin.log"});
    const LogRows log = ReadLog(f.out / L"検査中.bin.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              std::make_pair(std::wstring(L"ｴﾗｰ"), std::wstring(L"処理ファイルが分割中に変更されました")));
    EXPECT_EQ(log.back().second.substr(0, 3), L"異常 ");
}

// A shorter file split over an older set of the same name: the older set's pieces above the new
// last number go as well (after the existing-file question with -e), and so do its password and
// restore information files when the new set has none; names a split never writes stay.
TEST(SplitRun, OlderSetPiecesBeyondTheNewLastAreRemoved) {
    struct Case {
        const char* what;
        std::wstring olderOptions;
        std::wstring options;
        std::vector<int> answers;  // one per existing file, in order: .001-.003, then .004 and .005
        std::vector<std::wstring> left;
        std::vector<std::wstring> removed;
    };
    const Case cases[] = {
        {"without the question",
         L"-s 1 -k -m",
         L"-s 1 -k -l -m",
         {},
         {L"s.bin.0007", L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.log", L"s.bin.sha256", L"s.bin.tcm"},
         {L"s.bin.004", L"s.bin.005"}},
        {"Yes to .004, No to .005",
         L"-s 1 -k -m",
         L"-s 1 -k -l -m -e",
         {IDYES, IDYES, IDYES, IDYES, IDNO},
         {L"s.bin.0007", L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.005", L"s.bin.log", L"s.bin.sha256",
          L"s.bin.tcm"},
         {L"s.bin.004"}},
        {"an encrypted set split again plainly",
         L"-s 1 -k -m -w 2",
         L"-s 1 -l -m",
         {},
         {L"s.bin.0007", L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.exe", L"s.bin.log"},
         {L"s.bin.004", L"s.bin.005", L"s.bin.pwd", L"s.bin.tcm", L"s.bin.sha256"}},
        {"a set with recovery files split again without",
         L"-s 1 -k -m -x 1",
         L"-s 1 -k -l -m",
         {},
         {L"s.bin.0007", L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.log", L"s.bin.sha256", L"s.bin.tcm"},
         {L"s.bin.004", L"s.bin.005", L"s.bin.par2", L"s.bin.vol0+1.par2"}},
        {"recovery for one split again with recovery for two",
         L"-s 1 -k -m -x 1",
         L"-s 1 -k -l -m -x 2",
         {},
         {L"s.bin.0007", L"s.bin.001", L"s.bin.002", L"s.bin.003", L"s.bin.log", L"s.bin.par2", L"s.bin.sha256",
          L"s.bin.tcm", L"s.bin.vol0+2.par2"},
         {L"s.bin.004", L"s.bin.005", L"s.bin.vol0+1.par2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.runner.WriteHandOver(L"pw");
        WriteBytes(f.source / L"s.bin", PatternBytes(5 * MB, 3));
        ASSERT_EQ(RunSplit(f.runner, SplitArguments(c.olderOptions, f.out.Path(), f.source / L"s.bin")), 0u);
        WriteBytes(f.out / L"s.bin.0007", PatternBytes(7, 7));
        const Bytes data = PatternBytes(2 * MB + 500, 4);
        WriteBytes(f.source / L"s.bin", data);
        {
            ChildProcess child(f.runner.Program(), SplitArguments(c.options, f.out.Path(), f.source / L"s.bin"),
                               f.runner.Path());
            std::vector<std::wstring> questions;
            for (const int answer : c.answers) questions.push_back(AnswerMessageBox(child.ProcessId(), answer));
            EXPECT_EQ(child.Wait(), 0u);
            if (!c.answers.empty()) {
                EXPECT_EQ(questions[3],
                          f.out / L"s.bin.004" + L"\n出力先に同名のファイルが存在します. 上書きしますか？");
            }
        }
        EXPECT_EQ(ListFolder(f.out.Path()), c.left);
        Bytes joined;
        for (int k = 1; k <= 3; ++k) {
            const Bytes piece = ReadBytes(Piece(f.out.Path(), L"s.bin", k));
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, data);
        if (FileExists(f.out / L"s.bin.tcm")) {
            EXPECT_EQ(TcmLines(f.out / L"s.bin.tcm").front(), L"3");
        }
        std::vector<std::wstring> removed;
        for (const auto& [item, content] : ReadLog(f.out / L"s.bin.log")) {
            if (item == L"削除ﾌｧｲﾙ") removed.push_back(content.substr(f.out.Path().size()));
        }
        EXPECT_EQ(removed, c.removed);
    }
}

TEST(SplitRun, VerificationRowsAndDifference) {
    Fixture f;
    f.runner.WriteHandOver(L"pw");
    WriteBytes(f.source / L"v.bin", PatternBytes(2 * MB + 3, 4));
    ASSERT_EQ(RunSplit(f.runner, SplitArguments(L"-s 1 -t 1 -v -l -m -w 1", f.out.Path(), f.source / L"v.bin")), 0u);
    LogRows log = ReadLog(f.out / L"v.bin.log");
    const auto items = Items(log);
    EXPECT_EQ(std::count(items.begin(), items.end(), L"ﾍﾞﾘﾌｧｲ成功"), 3);

    // A kept split file that differs from the source fails the pass.
    WriteBytes(f.out / L"v.bin.002", PatternBytes(MB, 5));
    ChildProcess child(f.runner.Program(),
                       SplitArguments(L"-s 1 -t 1 -v -l -m -e -w 1", f.out.Path(), f.source / L"v.bin"),
                       f.runner.Path());
    AnswerMessageBox(child.ProcessId(), IDYES);
    AnswerMessageBox(child.ProcessId(), IDNO);
    AnswerMessageBox(child.ProcessId(), IDYES);
    EXPECT_EQ(child.Wait(), 99u);
    log = ReadLog(f.out / L"v.bin.log");
    EXPECT_EQ(Content(log, L"ｴﾗｰ"), L"ベリファイ時に差異を発見しました");
    EXPECT_EQ(Content(log, L"ﾍﾞﾘﾌｧｲ成功"), f.out / L"v.bin.001");
    EXPECT_TRUE(FileExists(f.out / L"v.bin.003"));  // a failure keeps what was written
}

// Message 32967 while a file is being split: its outputs and side files are deleted, the files
// before it stay, the exit code is 1. The run is held where the second file begins: its overwrite
// question (-e, an old piece is in the way) is up while the dialog is paused, then answered; the
// writer replaces the old piece and waits, paused, and the cancel arrives there however fast the
// machine is.
TEST(SplitRun, CancellationCleansUpTheCurrentFile) {
    Fixture f;
    WriteBytes(f.source / L"first.bin", PatternBytes(1000, 1));
    WriteBytes(f.source / L"second.bin", PatternBytes(static_cast<size_t>(3 * MB), 2));
    WriteBytes(f.out / L"second.bin.001", PatternBytes(10, 3));
    ChildProcess child(f.runner.Program(),
                       L"-d -c 0 -e -s 1 -t 1 -k -l -b -m " + Quote(f.out.Path()) + L" " +
                           Quote(f.source / L"first.bin") + L" " + Quote(f.source / L"second.bin"),
                       f.runner.Path());
    ASSERT_NE(FindTitledWindow(child.ProcessId(), L"QuendraRun"), nullptr) << "the overwrite question";
    const HWND dialog = FindProgressDialog(child.ProcessId());
    ASSERT_NE(dialog, nullptr);
    // The question disables its owner; the command reaches the dialog all the same.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPauseButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPauseButton)));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, kPauseButton)), L"分割再開(&S)");
    AnswerMessageBox(child.ProcessId(), IDYES);
    for (int i = 0; i < 2000 && SizeOfFile(f.out / L"second.bin.001") != 0; ++i) Sleep(10);
    ASSERT_EQ(SizeOfFile(f.out / L"second.bin.001"), 0) << "the old piece is replaced, then the writer waits";
    EXPECT_TRUE(FileExists(f.out / L"first.bin.tcm")) << "the first file is done";
    PostThreadMessageW(child.ThreadId(), 32967, 0, 0);
    EXPECT_EQ(child.Wait(), 1u);
    EXPECT_EQ(ListFolder(f.out.Path()), (std::vector<std::wstring>{L"first.bin.001", L"first.bin.exe", L"first.bin.log",
                                                                   L"first.bin.sha256", L"first.bin.tcm",
                                                                   L"second.bin.log"}));
    const LogRows log = ReadLog(f.out / L"second.bin.log");
    EXPECT_EQ(log.back().second.substr(0, 3), L"中止 ");
}

// A source locked by another program: the row, the notice, the paused wait; resuming retries it.
TEST(SplitRun, LockedSourcePausesUntilResumed) {
    Fixture f;
    WriteBytes(f.source / L"locked.bin", PatternBytes(5000, 3));
    HANDLE lock = CreateFileW((f.source / L"locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ChildProcess child(f.runner.Program(), SplitArguments(L"-s 1 -l -m", f.out.Path(), f.source / L"locked.bin"),
                       f.runner.Path());
    const std::wstring notice = AnswerMessageBox(child.ProcessId(), IDOK);
    EXPECT_EQ(notice, SystemErrorLine(ERROR_SHARING_VIOLATION));
    CloseHandle(lock);
    ClickButton(FindProgressDialog(child.ProcessId()), kPauseButton);
    EXPECT_EQ(child.Wait(), 0u);
    EXPECT_EQ(ReadBytes(f.out / L"locked.bin.001"), PatternBytes(5000, 3));
    EXPECT_EQ(Content(ReadLog(f.out / L"locked.bin.log"), L"ｴﾗｰ"), notice);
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

// The real QuendraRun.exe on temporary folders: a split into a folder that already holds outputs,
// of an earlier file of the run, of an identical or older set, or kept by the user.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/tests/split_run_support.h"
#include "shared/codepage.h"
#include "shared/path_text.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
using Bytes = std::vector<std::uint8_t>;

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

}  // namespace
}  // namespace quendra::runner::test

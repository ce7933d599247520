// The real QuendraRun.exe on temporary folders: runs that fail or are stopped, with their rows,
// error boxes, exit codes and what they leave.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "runner/tests/split_run_support.h"
#include "shared/error_text.h"

namespace quendra::runner::test {
namespace {

using namespace quendra::test;
using Bytes = std::vector<std::uint8_t>;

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

}  // namespace
}  // namespace quendra::runner::test

// The restore dialog of a real NAME.exe started without arguments, driven from this process:
// restoring a plain or encrypted set, a failed restore tried again, deleting the set, a read-only set.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "restore/restore_dialog_res.h"
#include "restore/restore_res.h"
#include "restore/tests/restore_dialog_support.h"
#include "restore/tests/set_maker.h"
#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/split_set.h"
#include "tests/support/list_view_reader.h"
#include "tests/support/test_support.h"

namespace quendra::restore::dialog_test {
namespace {

namespace support = quendra::test;
namespace sets = quendra::restore::test;

bool WaitUntilGone(const std::wstring& path) {
    // Polls for up to 30 seconds, 300 times 100 ms. The result comes from a fresh look, so a file
    // that goes during the last sleep still counts as gone.
    for (int i = 0; i < 300 && support::FileExists(path); ++i) Sleep(100);
    return !support::FileExists(path);
}

// One dialog goes through the whole test, so each part starts from the settings the part before it
// left.
TEST(RestoreDialog, APlainSetShowsItsPiecesChecksAndCommand) {
    support::TempFolder folder(L"復元 画面");
    const sets::SetSpec spec = PlainSet();
    ASSERT_TRUE(SplitWithRunner(folder.Path(), spec.name, spec.data));
    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);

    // rfind with position 0 asks whether the text starts with this; the version number after it is
    // left open.
    EXPECT_EQ(support::WindowText(tool.Window()).rfind(L" 復元ツール - Version ", 0), 0u);
    EXPECT_EQ(tool.Pieces(),
              (std::vector<std::wstring>{spec.name + L".001", spec.name + L".002", spec.name + L".003"}));
    const std::vector<std::wstring> rows = tool.Rows();
    // The amount of free space depends on the machine, so only the start of the row is compared.
    EXPECT_EQ(rows[0].rfind(L"○\t空き容量検査\t", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], L"○\tフォーマット検査\tNTFS");
    EXPECT_EQ(rows[2], L"－\t書込権限検査\t未対応");
    EXPECT_EQ(rows[3], L"○\t分割ファイル検査\t2.00 MB");  // 2 MiB and 77 bytes
    EXPECT_EQ(rows[4], L"○\t復元ファイル検査\t");
    EXPECT_EQ(rows[5], L"○\t復元情報ファイル\tあり");
    EXPECT_EQ(rows[6], L"\t暗号化ファイル\tなし");
    EXPECT_EQ(rows[7], L"－\tリカバリファイル\tなし");
    EXPECT_TRUE(tool.StartEnabled());
    EXPECT_FALSE(IsWindowEnabled(tool.Item(IDC_PASSWORD)));
    EXPECT_FALSE(IsWindowEnabled(tool.Item(IDC_CHECK_WRITE_ACCESS)));
    EXPECT_TRUE(IsWindowEnabled(tool.Item(IDC_CHECK_SUMS)));
    EXPECT_EQ(tool.Text(IDC_OUTPUT_FOLDER), folder.Path());

    // The steps add up: each expected text holds the effect of all clicks before it. An option has
    // its fixed place whatever the click order: -r appears between -s and -d although it was
    // switched on last. The final step clicks the first box again and takes -r away, leaving -e
    // and -l.
    struct Step {
        int box;
        const wchar_t* options;  // between the program and -o
        bool checkedAfter;
    };
    const std::wstring program = L"\"" + tool.Program() + L"\" ";
    // Two spaces stand before -o, as the options end with one and the -o part begins with another.
    // The steps below build their expected text the same way.
    EXPECT_EQ(tool.Command(), program + L"-f -v -s -d -m  -o \"" + folder.Path() + L"\"");
    for (const Step& step :
         {Step{IDC_DELETE_PIECES, L"-f -v -s -r -d -m ", true}, Step{IDC_OPEN_FOLDER, L"-f -v -s -r -e -d -m ", true},
          Step{IDC_CHECK_FREE_SPACE, L"-v -s -r -e -d -m ", false},
          Step{IDC_WRITE_LOG, L"-v -s -r -e -d -m -l ", true}, Step{IDC_SHOW_PROGRESS, L"-v -s -r -e -m -l ", false},
          Step{IDC_SHOW_MESSAGES, L"-v -s -r -e -l ", false}, Step{IDC_VERIFY, L"-s -r -e -l ", false},
          Step{IDC_CHECK_SUMS, L"-r -e -l ", false}, Step{IDC_DELETE_PIECES, L"-e -l ", false}}) {
        tool.Click(step.box);
        EXPECT_EQ(tool.Checked(step.box), step.checkedAfter) << step.box;
        EXPECT_EQ(tool.Command(), program + step.options + L" -o \"" + folder.Path() + L"\"") << step.box;
        EXPECT_TRUE(tool.StartEnabled()) << step.box;
    }

    // A folder that does not exist yet on an existing volume: the checks use that volume.
    const std::wstring elsewhere = folder / L"別の 先";
    tool.ChooseOutputFolder(elsewhere);
    EXPECT_EQ(tool.Text(IDC_OUTPUT_FOLDER), elsewhere + L"\\");
    EXPECT_NE(tool.Command().find(L" -o \"" + elsewhere + L"\\\""), std::wstring::npos) << tool.Command();
    EXPECT_EQ(tool.Rows()[1], L"○\tフォーマット検査\tNTFS");
    EXPECT_TRUE(tool.StartEnabled());

    // The folder browser opens on the output folder: accepting it at once keeps that folder.
    const std::wstring chosen = folder / L"選んだ 先";
    // Created first, so that the browser has an existing folder to open on.
    CreateDirectoryW(chosen.c_str(), nullptr);
    tool.ChooseOutputFolder(chosen);
    // A sent message would return only after the handler had finished, and the loop below could
    // not look for the browser while it is up.
    PostMessageW(tool.Window(), WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);
    HWND browser = nullptr;
    for (int i = 0; i < 200 && !browser; ++i) {
        Sleep(50);
        browser = FindBrowser(tool.Window());
    }
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(support::HasChildText(browser, L"フォルダを選んでください"));
    // BN_CLICKED is 0, so IDOK alone is the same value as MAKEWPARAM(IDOK, BN_CLICKED).
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 200 && IsWindow(browser); ++i) Sleep(50);
    // Wine's browser opens only the first levels of the initial folder; Windows selects it whole.
    const std::wstring taken = tool.Text(IDC_OUTPUT_FOLDER);
    // The test passes when the taken path is a leading part of the chosen one, or all of it. The
    // backslash is added to the chosen path because the dialog's text ends with one.
    EXPECT_EQ((chosen + L"\\").rfind(taken, 0), 0u) << "a folder on the way to the initial one";
    EXPECT_EQ(taken.back(), L'\\');
    EXPECT_NE(tool.Command().find(L" -o \"" + taken + L"\""), std::wstring::npos);

    // A drive letter without a volume: nothing can be known, and nothing starts.
    tool.ChooseOutputFolder(L"Q:\\nowhere");
    EXPECT_EQ(tool.Rows()[0], L"×\t空き容量検査\t不明");
    EXPECT_EQ(tool.Rows()[4], L"×\t復元ファイル検査\t不明");
    EXPECT_FALSE(tool.StartEnabled());

    tool.Click(IDCANCEL);
    EXPECT_EQ(tool.Process().Wait(20000), 0u);
    EXPECT_TRUE(support::FileExists(tool.Program()));
    EXPECT_FALSE(support::FileExists(folder / spec.name));
}

TEST(RestoreDialog, AnEncryptedSetWaitsForItsPasswordAndRestores) {
    support::TempFolder folder(L"復元 暗号");
    // The runner makes this set from the arguments below, not from the spec. The spec's password
    // serves to work out the expected -p value, so both spellings of the password must stay equal.
    sets::SetSpec spec = PlainSet();
    spec.cipher = CipherKind::Camellia;
    spec.password = "0123456789abcdef";  // 16 characters, the most the edit keeps
    ASSERT_TRUE(SplitWithRunner(folder.Path(), spec.name, spec.data, L"0123456789abcdef"));
    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);

    EXPECT_TRUE(IsWindowEnabled(tool.Item(IDC_PASSWORD)));
    EXPECT_EQ(tool.Rows()[6], L"×\t暗号化ファイル\tあり");
    EXPECT_FALSE(tool.StartEnabled());
    EXPECT_EQ(tool.Command().find(L"-p "), std::wstring::npos);

    // Every keystroke re-checks the password.
    tool.Type(IDC_PASSWORD, L"0123456789abcde");
    EXPECT_FALSE(tool.StartEnabled());
    EXPECT_EQ(tool.Rows()[6], L"×\t暗号化ファイル\tあり");
    const std::wstring wrongCommand = tool.Command();
    const size_t p = wrongCommand.find(L"-p \"");
    ASSERT_NE(p, std::wstring::npos);
    // p + 4 is the first character after the opening quote. The closing quote comes 32 characters
    // later although 15 were typed, so the length of the value does not follow the length of the
    // password.
    EXPECT_EQ(wrongCommand.find(L'"', p + 4), p + 4 + 32);

    // A 17th character falls away again, caret at the end; the 16 that stay are the password.
    tool.Type(IDC_PASSWORD, L"0123456789abcdefX");
    EXPECT_EQ(SendMessageW(tool.Item(IDC_PASSWORD), WM_GETTEXTLENGTH, 0, 0), 16);
    // EM_GETSEL returns the start of the selection in the low word and its end in the high word.
    // 16 in both means that nothing is selected and the caret stands behind the last character.
    EXPECT_EQ(SendMessageW(tool.Item(IDC_PASSWORD), EM_GETSEL, 0, 0), MAKELRESULT(16, 16));
    EXPECT_TRUE(tool.StartEnabled());
    EXPECT_EQ(tool.Rows()[6], L"○\t暗号化ファイル\tあり");
    EXPECT_NE(tool.Command().find(L"-p \"" + sets::EncodedPassword(spec) + L"\" "), std::wstring::npos);

    // Messages are on when the dialog opens, so this click turns them off. Nothing in this test
    // would answer a box.
    tool.Click(IDC_SHOW_MESSAGES);
    tool.Start();
    // A restore from the dialog ends with 0, unlike the 1 of a command-line run, and so does a
    // cancelled dialog. The exit code alone therefore does not prove a restore; the file
    // comparison does.
    EXPECT_EQ(tool.Process().Wait(60000), 0u);
    EXPECT_EQ(support::ReadBytes(folder / spec.name), spec.data);
    EXPECT_TRUE(support::FileExists(PieceFileName(folder.Path(), spec.name, 1)))
        << "nothing is deleted without 分割削除";
    EXPECT_TRUE(support::FileExists(tool.Program()));
}

TEST(RestoreDialog, AFailedRestoreBringsTheDialogBackForAnotherTry) {
    support::TempFolder folder(L"復元 失敗");
    const sets::SetSpec spec = PlainSet();
    sets::MakeSplitSet(folder.Path(), spec);
    const std::wstring second = PieceFileName(folder.Path(), spec.name, 2);
    std::vector<uint8_t> good = support::ReadBytes(second);
    std::vector<uint8_t> damaged = good;
    // XOR with a nonzero value is sure to change the byte. The piece keeps its length, so its size
    // gives no hint of the damage.
    damaged[100] ^= 0x5A;
    support::WriteBytes(second, damaged);

    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    tool.Click(IDC_SHOW_MESSAGES);
    // Deletion is switched on for the run that fails, so that the checks below can show that a
    // failure removes nothing.
    tool.Click(IDC_DELETE_PIECES);
    const std::wstring output = folder / L"出力";
    tool.ChooseOutputFolder(output);
    const std::wstring command = tool.Command();

    tool.Start();
    ASSERT_TRUE(tool.Process().Running());
    EXPECT_TRUE(IsWindowVisible(tool.Window()));
    EXPECT_EQ(tool.Command(), command) << "the same settings";
    EXPECT_FALSE(support::FileExists(output + L"\\" + spec.name)) << "no partial restore file";
    EXPECT_EQ(support::ReadBytes(second), damaged) << "nothing of the set is deleted";
    EXPECT_TRUE(support::FileExists(folder / (spec.name + L".tcm")));
    EXPECT_TRUE(support::FileExists(tool.Program())) << "the tool stays while it runs";

    // The piece is put right while the dialog stays open, so the second run has to read it again
    // to succeed.
    support::WriteBytes(second, good);
    // The second click switches deletion off again, which is why the tool is still expected at the
    // end.
    tool.Click(IDC_DELETE_PIECES);
    tool.Start();
    EXPECT_EQ(tool.Process().Wait(60000), 0u);
    EXPECT_EQ(support::ReadBytes(output + L"\\" + spec.name), spec.data);
    EXPECT_TRUE(support::FileExists(tool.Program()));
}

// 分割削除: the set goes, and the tool too once its process has ended; the restore file and the log
// stay. Folder names that the command interpreter would expand or cut must not matter.
TEST(RestoreDialog, DeletingTheSetRemovesTheToolAfterItHasEnded) {
    // PATH is set in practice, so a command line that held %PATH% unprotected would have it
    // replaced, and a bare & would split the command in two. The set's name below carries both as
    // well.
    for (const wchar_t* hint : {L"復元 削除", L"odd %PATH% & dir 日本"}) {
        support::TempFolder folder(hint);
        sets::SetSpec spec = PlainSet();
        spec.name = L"a%PATH%b & 映像!.avi";
        // The number of pieces is kept, because after the run it can no longer be read from the
        // folder.
        const int count = sets::MakeSplitSet(folder.Path(), spec);
        ToolDialog tool(folder.Path(), spec.name);
        ASSERT_NE(tool.Window(), nullptr);
        tool.Click(IDC_SHOW_MESSAGES);
        tool.Click(IDC_DELETE_PIECES);
        tool.Click(IDC_WRITE_LOG);
        tool.Start();
        EXPECT_EQ(tool.Process().Wait(60000), 0u);

        EXPECT_EQ(support::ReadBytes(folder / spec.name), spec.data);
        EXPECT_TRUE(support::FileExists(folder / (spec.name + L".log")));
        EXPECT_FALSE(support::FileExists(folder / (spec.name + L".tcm")));
        for (int n = 1; n <= count; ++n)
            EXPECT_FALSE(support::FileExists(PieceFileName(folder.Path(), spec.name, n)));
        // Windows does not let a program file be deleted while it is running, so the tool can go
        // only after its process has ended, at a moment the test cannot know. The listing below
        // must come after this wait, or it could still hold the tool.
        EXPECT_TRUE(WaitUntilGone(tool.Program()));
        EXPECT_EQ(support::ListFolder(folder.Path()), (std::vector<std::wstring>{spec.name, spec.name + L".log"}));
    }
}

// The message boxes a process shows while the test waits for something else: each one's text,
// answered with OK.
class BoxAnswerer {
public:
    // The work is done on a thread of its own, since the test's thread is busy in Start or Wait
    // while a box is up. The object has to exist before the action that may bring up a box and
    // stay until that action is over.
    explicit BoxAnswerer(DWORD processId)
        : thread_([this, processId] {
              while (!done_) {
                  HWND box = Box(processId);
                  if (box == nullptr) {
                      Sleep(20);
                      continue;
                  }
                  {
                      // The text is stored before OK is posted, so once the tool has got past a
                      // box, Texts already holds it. The lock is released before the waiting
                      // below, so a caller of Texts is not held up by a box that is slow to close.
                      const std::lock_guard<std::mutex> lock(mutex_);
                      texts_.push_back(support::WindowText(GetDlgItem(box, 0xFFFF)));
                  }
                  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                  // Waits up to ten seconds for this box to go. Without this the next round could
                  // find the same window and record its text twice.
                  for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(20);
              }
          }) {}
    ~BoxAnswerer() {
        // The loop looks at the flag between boxes, so the join can take as long as the wait for a
        // closing box. The join is required: destroying a std::thread that is still joinable ends
        // the program.
        done_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Texts() {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so the caller can read it while the thread goes on
        // adding.
        return texts_;
    }

private:
    static HWND Box(DWORD processId) {
        struct Search {
            DWORD processId;
            HWND found;
        } search{processId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                // The control 0xFFFF holds a message box's text and tells a box from the tool's
                // other windows. TRUE goes on to the next window; FALSE below stops at the first
                // match.
                if (process != s->processId || !IsWindowVisible(window) || !GetDlgItem(window, 0xFFFF)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    // Must stay the last member: members are initialized in the order they are declared, and the
    // thread uses the flag, the mutex and the list as soon as it starts.
    std::thread thread_;
};

// Run by tests/support/with-read-only-folder: the dialog on a set in a read-only folder, as on a CD
// or DVD. Into the set's own folder the restore fails with the system's error and the dialog comes
// back; into another folder, with 分割削除, the restore and its log go there, and the set and the
// tool stay, since nothing can be removed.
TEST(ReadOnlyFolder, TheDialogRestoresElsewhereAndRemovesNothing) {
    // Two paths to the same folder: the set is made and listed through the writable one, and the
    // tool runs from the read-only one.
    const std::wstring writable = support::Environment(L"QUENDRA_TEST_WRITABLE_SIDE");
    const std::wstring readOnly = support::Environment(L"QUENDRA_TEST_READ_ONLY_FOLDER");
    if (readOnly.empty()) GTEST_SKIP() << "no read-only folder (tests/support/with-read-only-folder mounts one as root)";
    sets::SetSpec spec = PlainSet();
    spec.testBuild = true;
    sets::MakeSplitSet(writable, spec);
    // Taken before the tool starts, this listing is what both runs are measured against.
    const std::vector<std::wstring> set = support::ListFolder(writable);
    ToolDialog tool(readOnly, spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    tool.Click(IDC_WRITE_LOG);
    {
        // Messages stay on in this test, so a box would hold up the run until somebody answers it;
        // the answerer has to be there before Start.
        BoxAnswerer answerer(tool.Process().ProcessId());
        tool.Start();
        // The whole list is compared, so a second box would fail the test as well as a missing
        // one.
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{L"ログファイルの作成に失敗しました"});
    }
    ASSERT_TRUE(tool.Process().Running());
    EXPECT_TRUE(IsWindowVisible(tool.Window()));
    EXPECT_EQ(support::ListFolder(writable), set);

    support::TempFolder output(L"書ける 先");
    tool.ChooseOutputFolder(output.Path());
    // Log and deletion are both on now. Removing the set cannot succeed here, and the run is still
    // expected to end normally and without a box.
    tool.Click(IDC_DELETE_PIECES);
    {
        BoxAnswerer answerer(tool.Process().ProcessId());
        tool.Start();
        EXPECT_EQ(tool.Process().Wait(60000), 0u);
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{});
    }
    EXPECT_EQ(support::ReadBytes(output / spec.name), spec.data);
    EXPECT_TRUE(support::FileExists(output / (spec.name + L".log")));
    EXPECT_EQ(support::ListFolder(writable), set) << "nothing of the set, nor the tool, is removed";
}

}  // namespace
}  // namespace quendra::restore::dialog_test

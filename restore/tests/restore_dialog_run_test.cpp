// The restore dialog of a real NAME.exe started without arguments, driven from this process.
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
#include "restore/tests/set_maker.h"
#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/split_set.h"
#include "tests/support/list_view_reader.h"
#include "tests/support/test_support.h"

namespace quendra::restore {
namespace {

namespace support = quendra::test;
namespace sets = quendra::restore::test;

constexpr int64_t kPiece = 1 << 20;

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// NAME.exe of a set (the test build, whose file system is fed as NTFS), running in dialog mode, and its dialog.
class ToolDialog {
public:
    ToolDialog(const std::wstring& folder, const std::wstring& name)
        : program_(sets::InstallTestBuild(folder, name)),
          volumeHook_(L"QUENDRA_TEST_VOLUME_FS", folder.substr(0, 2) + L"=NTFS"),
          process_(program_, L"", folder) {
        if (process_.Started()) dialog_ = support::FindProcessWindow(process_.ProcessId());
        // The dialog exists before its initialisation has run; it is shown once that is done.
        for (int i = 0; i < 400 && dialog_ && !IsWindowVisible(dialog_); ++i) Sleep(50);
    }
    ~ToolDialog() {
        if (process_.Running()) {
            if (dialog_) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
            process_.Wait(20000);
        }
    }

    HWND Window() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring Text(int id) const { return support::WindowText(Item(id)); }
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows = Lines(Text(IDC_CHECK_LIST));
        rows.resize(8);  // a missing row reads as empty
        return rows;
    }
    std::wstring Command() const { return Text(IDC_COMMAND); }
    bool StartEnabled() const { return IsWindowEnabled(Item(IDOK)) != FALSE; }
    bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Click(int id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    void Type(int id, const std::wstring& text) const {
        SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // As the user would: into the destination edit, then the focus moves on.
    void ChooseOutputFolder(const std::wstring& folder) const {
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_OUTPUT_FOLDER)), TRUE);
        Type(IDC_OUTPUT_FOLDER, folder);
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_VERIFY)), TRUE);
    }
    std::vector<std::wstring> Pieces() const {
        std::vector<std::wstring> names;
        const LRESULT count = SendMessageW(Item(IDC_PIECE_LIST), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring name(static_cast<size_t>(SendMessageW(Item(IDC_PIECE_LIST), LB_GETTEXTLEN, i, 0)), L'\0');
            SendMessageW(Item(IDC_PIECE_LIST), LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data()));
            names.push_back(name);
        }
        return names;
    }
    // Presses the start button and returns when the restore has ended (the dialog is shown again
    // or has closed).
    void Start() const {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDOK)),
                            SMTO_NORMAL, 120000, &result);
    }
    support::ChildProcess& Process() { return process_; }
    const std::wstring& Program() const { return program_; }

private:
    std::wstring program_;
    // The tool learns the file system through the volume hook: its rows do not depend on the disk
    // the host has under the temporary folder.
    support::ScopedEnvironment volumeHook_;
    support::ChildProcess process_;
    HWND dialog_ = nullptr;
};

sets::SetSpec PlainSet() {
    sets::SetSpec spec;
    spec.data = support::PatternBytes(2 * kPiece + 77, 5);
    spec.pieceSize = kPiece;
    return spec;
}

// A split set written by the real split runner (1 MB pieces, restore tool beside them), from a copy
// of the runner with its own hand-over file when a password is given.
bool SplitWithRunner(const std::wstring& folder, const std::wstring& name, const std::vector<uint8_t>& data,
                     const std::wstring& password = L"", const std::wstring& extraOptions = L"") {
    support::TempFolder runner(L"分割 実行");
    for (const wchar_t* program : {L"QuendraRun.exe", L"QuendraJoint.exe"}) {
        if (!CopyFileW((support::ProgramFolder() + program).c_str(), (runner / program).c_str(), FALSE)) return false;
    }
    std::wstring options = L"-s 1 -t 1 -k -b" + extraOptions;
    if (!password.empty()) {
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 256] = {};
        DWORD length = MAX_COMPUTERNAME_LENGTH + 256;
        GetComputerNameW(computer, &length);
        const std::string key = WideToAnsi(std::wstring(computer, length).substr(0, 16)).value_or("");
        const std::string handOver = WideToUtf8(ProtectPassword(password, key));  // hexadecimal digits only
        support::WriteBytes(runner / L"Quendra.pwd", std::vector<uint8_t>(handOver.begin(), handOver.end()));
        options += L" -w 2";
    }
    support::WriteBytes(runner / name, data);
    const DWORD code = support::RunProgram(
        runner / L"QuendraRun.exe", options + L" " + support::Quote(folder) + L" " + support::Quote(runner / name),
        runner.Path());
    return code == 0 && support::FileExists(folder + name + L".exe");
}

// The folder browser: a dialog owned by the restore dialog.
HWND FindBrowser(HWND dialog) {
    struct Search {
        HWND owner;
        HWND found;
    } search{dialog, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetWindow(window, GW_OWNER) != s->owner || !IsWindowVisible(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitUntilGone(const std::wstring& path) {
    for (int i = 0; i < 300 && support::FileExists(path); ++i) Sleep(100);
    return !support::FileExists(path);
}

TEST(RestoreDialog, APlainSetShowsItsPiecesChecksAndCommand) {
    support::TempFolder folder(L"復元 画面");
    const sets::SetSpec spec = PlainSet();
    ASSERT_TRUE(SplitWithRunner(folder.Path(), spec.name, spec.data));
    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);

    EXPECT_EQ(support::WindowText(tool.Window()).rfind(L" 復元ツール - Version ", 0), 0u);
    EXPECT_EQ(tool.Pieces(),
              (std::vector<std::wstring>{spec.name + L".001", spec.name + L".002", spec.name + L".003"}));
    const std::vector<std::wstring> rows = tool.Rows();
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

    struct Step {
        int box;
        const wchar_t* options;  // between the program and -o
        bool checkedAfter;
    };
    const std::wstring program = L"\"" + tool.Program() + L"\" ";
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
    CreateDirectoryW(chosen.c_str(), nullptr);
    tool.ChooseOutputFolder(chosen);
    PostMessageW(tool.Window(), WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);
    HWND browser = nullptr;
    for (int i = 0; i < 200 && !browser; ++i) {
        Sleep(50);
        browser = FindBrowser(tool.Window());
    }
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(support::HasChildText(browser, L"フォルダを選んでください"));
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 200 && IsWindow(browser); ++i) Sleep(50);
    // Wine's browser opens only the first levels of the initial folder; Windows selects it whole.
    const std::wstring taken = tool.Text(IDC_OUTPUT_FOLDER);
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
    EXPECT_EQ(wrongCommand.find(L'"', p + 4), p + 4 + 32);

    // A 17th character falls away again, caret at the end; the 16 that stay are the password.
    tool.Type(IDC_PASSWORD, L"0123456789abcdefX");
    EXPECT_EQ(SendMessageW(tool.Item(IDC_PASSWORD), WM_GETTEXTLENGTH, 0, 0), 16);
    EXPECT_EQ(SendMessageW(tool.Item(IDC_PASSWORD), EM_GETSEL, 0, 0), MAKELRESULT(16, 16));
    EXPECT_TRUE(tool.StartEnabled());
    EXPECT_EQ(tool.Rows()[6], L"○\t暗号化ファイル\tあり");
    EXPECT_NE(tool.Command().find(L"-p \"" + sets::EncodedPassword(spec) + L"\" "), std::wstring::npos);

    tool.Click(IDC_SHOW_MESSAGES);
    tool.Start();
    EXPECT_EQ(tool.Process().Wait(60000), 0u);
    EXPECT_EQ(support::ReadBytes(folder / spec.name), spec.data);
    EXPECT_TRUE(support::FileExists(PieceFileName(folder.Path(), spec.name, 1)))
        << "nothing is deleted without 分割削除";
    EXPECT_TRUE(support::FileExists(tool.Program()));
}

// The tool's message boxes show their buttons as OK, NO and CANCEL while they are up; the dialog's
// own buttons keep their texts once a box has gone and the dialog is active again, box after box.
TEST(RestoreDialog, MessageBoxLabelsStayOnTheBox) {
    support::TempFolder folder(L"復元 ボタン");
    const sets::SetSpec spec = PlainSet();
    sets::MakeSplitSet(folder.Path(), spec);
    const std::vector<uint8_t> existing = support::PatternBytes(10, 9);
    support::WriteBytes(folder / spec.name, existing);
    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(tool.Text(IDCANCEL), L"取り消し(&C)");
        PostMessageW(tool.Window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(tool.Item(IDOK)));
        HWND box = nullptr;
        for (int i = 0; i < 400 && !box; ++i) {
            Sleep(50);
            box = FindBrowser(tool.Window());
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(support::WindowText(GetDlgItem(box, 0xFFFF)), L"既に同一ファイルが存在します。削除して続けますか？");
        EXPECT_EQ(support::WindowText(GetDlgItem(box, IDCANCEL)), L"CANCEL");
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDCANCEL)));
        for (int i = 0; i < 400 && IsWindow(box); ++i) Sleep(20);
        ASSERT_FALSE(IsWindow(box));
        // Once the dialog answers, the restore has returned from its box.
        SendMessageW(tool.Window(), WM_NULL, 0, 0);
        EXPECT_EQ(tool.Text(IDCANCEL), L"取り消し(&C)");
        EXPECT_EQ(tool.Text(IDOK), L"復元実行(&S)");
    }
    EXPECT_EQ(support::ReadBytes(folder / spec.name), existing) << "cancelled: the file stays";
}

// A top-level window of the process that holds a control of this id.
HWND FindWindowWithControl(DWORD processId, int controlId) {
    struct Search {
        DWORD processId;
        int controlId;
        HWND found;
    } search{processId, controlId, nullptr};
    for (int i = 0; i < 400 && !search.found; ++i) {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner != s->processId || !IsWindowVisible(window) || !GetDlgItem(window, s->controlId)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(50);
    }
    return search.found;
}

// In a dark high-contrast scheme the tool's windows stay readable: the check list's rows are dark
// on their white, the progress window's clock the scheme's own text on the scheme's button face.
TEST(RestoreDialog, ReadableInADarkScheme) {
    const support::ScopedDarkScheme dark;
    support::TempFolder folder(L"復元 暗い");
    const sets::SetSpec spec = PlainSet();
    sets::MakeSplitSet(folder.Path(), spec);
    std::unique_ptr<ToolDialog> tool;
    {
        // The join holds before its first block, with its progress window up.
        const support::ScopedEnvironment startPaused(L"QUENDRA_TEST_PROGRESS_PAUSED", L"1");
        tool = std::make_unique<ToolDialog>(folder.Path(), spec.name);
    }
    ASSERT_NE(tool->Window(), nullptr);
    // The first row, "空き容量検査" and its mark, below the list's top edge.
    EXPECT_TRUE(support::ShowsEventually(tool->Item(IDC_CHECK_LIST), [](const support::ScreenImage& image) {
        const RECT firstRow{0, 1, image.width, 11};
        return image.LightIn(firstRow) > image.width * 10 / 2 && image.DarkIn(firstRow) > 20;
    })) << "dark text on white";

    PostMessageW(tool->Window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(tool->Item(IDOK)));
    HWND progress = FindWindowWithControl(tool->Process().ProcessId(), IDC_PROGRESS_CLOCK);
    ASSERT_NE(progress, nullptr);
    // The clock is painted once it is shown, and again at every change.
    EXPECT_TRUE(support::ShowsEventually(GetDlgItem(progress, IDC_PROGRESS_CLOCK), [](const support::ScreenImage& image) {
        const RECT all{0, 0, image.width, image.height};
        return image.DarkIn(all) > image.width * image.height / 2 && image.LightIn(all) > 10;
    })) << "light digits on the dark button face";
    SendMessageW(progress, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(progress, IDC_PROGRESS_CANCEL)));
    for (int i = 0; i < 400 && !IsWindowVisible(tool->Window()); ++i) Sleep(50);
    EXPECT_FALSE(support::FileExists(folder / spec.name));
}

TEST(RestoreDialog, AFailedRestoreBringsTheDialogBackForAnotherTry) {
    support::TempFolder folder(L"復元 失敗");
    const sets::SetSpec spec = PlainSet();
    sets::MakeSplitSet(folder.Path(), spec);
    const std::wstring second = PieceFileName(folder.Path(), spec.name, 2);
    std::vector<uint8_t> good = support::ReadBytes(second);
    std::vector<uint8_t> damaged = good;
    damaged[100] ^= 0x5A;
    support::WriteBytes(second, damaged);

    ToolDialog tool(folder.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    tool.Click(IDC_SHOW_MESSAGES);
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

    support::WriteBytes(second, good);
    tool.Click(IDC_DELETE_PIECES);
    tool.Start();
    EXPECT_EQ(tool.Process().Wait(60000), 0u);
    EXPECT_EQ(support::ReadBytes(output + L"\\" + spec.name), spec.data);
    EXPECT_TRUE(support::FileExists(tool.Program()));
}

// 分割削除: the set goes, and the tool too once its process has ended; the restore file and the log
// stay. Folder names that the command interpreter would expand or cut must not matter.
TEST(RestoreDialog, DeletingTheSetRemovesTheToolAfterItHasEnded) {
    for (const wchar_t* hint : {L"復元 削除", L"odd %PATH% & dir 日本"}) {
        support::TempFolder folder(hint);
        sets::SetSpec spec = PlainSet();
        spec.name = L"a%PATH%b & 映像!.avi";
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
        EXPECT_TRUE(WaitUntilGone(tool.Program()));
        EXPECT_EQ(support::ListFolder(folder.Path()), (std::vector<std::wstring>{spec.name, spec.name + L".log"}));
    }
}

// The message boxes a process shows while the test waits for something else: each one's text,
// answered with OK.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD processId)
        : thread_([this, processId] {
              while (!done_) {
                  HWND box = Box(processId);
                  if (box == nullptr) {
                      Sleep(20);
                      continue;
                  }
                  {
                      const std::lock_guard<std::mutex> lock(mutex_);
                      texts_.push_back(support::WindowText(GetDlgItem(box, 0xFFFF)));
                  }
                  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                  for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(20);
              }
          }) {}
    ~BoxAnswerer() {
        done_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Texts() {
        const std::lock_guard<std::mutex> lock(mutex_);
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
    std::thread thread_;
};

// The dialog's own controls, as laid out in the running dialog: each lies inside the dialog and
// none overlaps another, but for a group box around the boxes it holds.
void ExpectTidyLayout(HWND dialog) {
    struct Control {
        int id;
        RECT rect;
        bool group;
    };
    struct Search {
        HWND dialog;
        std::vector<Control> controls;
    } search{dialog, {}};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // The list view's own header and the like are the control's business.
            if (GetParent(child) != s->dialog || !IsWindowVisible(child)) return TRUE;
            Control control{GetDlgCtrlID(child), {}, false};
            GetWindowRect(child, &control.rect);
            wchar_t kind[16] = {};
            GetClassNameW(child, kind, 16);
            control.group = lstrcmpiW(kind, L"Button") == 0 &&
                            (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
            s->controls.push_back(control);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    const std::vector<Control>& controls = search.controls;
    ASSERT_GT(controls.size(), 20u);
    RECT client{};
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (const Control& c : controls) {
        RECT inside{};
        IntersectRect(&inside, &c.rect, &client);
        EXPECT_TRUE(EqualRect(&inside, &c.rect)) << "control " << c.id << " reaches out of the dialog";
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            RECT common{};
            if (!IntersectRect(&common, &a.rect, &b.rect)) continue;
            const bool held = (a.group && EqualRect(&common, &b.rect)) || (b.group && EqualRect(&common, &a.rect));
            EXPECT_TRUE(held) << "controls " << a.id << " and " << b.id << " overlap";
        }
    }
}

// A set with recovery files for one piece: the dialog tells in its last check row what they will do,
// and the restore rebuilds a lost piece into the output folder; with two pieces lost the row gives
// the counts, and the run is refused and leaves nothing. Every row shows in the list, which has
// grown for it, and no control of the dialog overlaps another.
TEST(RestoreDialog, TheRecoveryRowTellsWhatTheRecoveryFilesDo) {
    support::TempFolder folder(L"復元 修復");
    const sets::SetSpec spec = PlainSet();
    ASSERT_TRUE(SplitWithRunner(folder.Path(), spec.name, spec.data, L"", L" -x 1"));
    ASSERT_TRUE(support::FileExists(folder / (spec.name + L".par2")));
    support::TempFolder twoLost(L"復元 不足");
    for (const std::wstring& file : support::ListFolder(folder.Path())) {
        ASSERT_TRUE(CopyFileW((folder / file).c_str(), (twoLost / file).c_str(), TRUE)) << file.c_str();
    }
    DeleteFileW(PieceFileName(folder.Path(), spec.name, 2).c_str());
    for (int n : {1, 3}) DeleteFileW(PieceFileName(twoLost.Path(), spec.name, n).c_str());

    {
        const std::vector<std::wstring> set = support::ListFolder(folder.Path());
        ToolDialog tool(folder.Path(), spec.name);
        ASSERT_NE(tool.Window(), nullptr);
        const std::vector<std::vector<std::wstring>> shown = support::ReadListView(tool.Item(IDC_CHECK_LIST), 3);
        ASSERT_EQ(shown.size(), 8u);
        EXPECT_EQ(shown[6], (std::vector<std::wstring>{L"", L"暗号化ファイル", L"なし"}));
        EXPECT_EQ(shown[7], (std::vector<std::wstring>{L"○", L"リカバリファイル", L"あり (1 個を修復)"}));
        EXPECT_GE(SendMessageW(tool.Item(IDC_CHECK_LIST), LVM_GETCOUNTPERPAGE, 0, 0), 8) << "every row shows";
        for (int id : {IDC_OUTPUT_FOLDER, IDC_BROWSE, IDC_PIECE_LIST, IDC_CHECK_LIST, IDC_PASSWORD,
                       IDC_CHECK_FREE_SPACE, IDC_CHECK_WRITE_ACCESS, IDC_VERIFY, IDC_CHECK_SUMS, IDC_DELETE_PIECES,
                       IDC_OPEN_FOLDER, IDC_SHOW_MESSAGES, IDC_SHOW_PROGRESS, IDC_WRITE_LOG, IDC_COMMAND, IDOK,
                       IDCANCEL}) {
            EXPECT_NE(tool.Item(id), nullptr) << id;
        }
        ExpectTidyLayout(tool.Window());

        const std::wstring output = folder / L"出力";
        tool.ChooseOutputFolder(output);
        tool.Click(IDC_SHOW_MESSAGES);
        tool.Click(IDC_WRITE_LOG);
        tool.Start();
        EXPECT_EQ(tool.Process().Wait(60000), 0u);
        EXPECT_EQ(support::ReadBytes(output + L"\\" + spec.name), spec.data);
        const std::wstring rebuilt = L"\"ﾘｶﾊﾞﾘﾌｧｲﾙ\",\"修復 [" + PieceFileName(folder.Path(), spec.name, 2) + L"]\"";
        const std::vector<std::wstring> log = sets::LogLines(output + L"\\" + spec.name + L".log");
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const std::wstring& line) { return line.find(rebuilt) != std::wstring::npos; }))
            << "the log names the rebuilt piece";
        EXPECT_EQ(support::ListFolder(output), (std::vector<std::wstring>{spec.name, spec.name + L".log"}));
        std::vector<std::wstring> after = support::ListFolder(folder.Path());
        after.erase(std::remove(after.begin(), after.end(), L"出力"), after.end());
        EXPECT_EQ(after, set) << "the set's own files stay as they are";
    }

    const std::vector<std::wstring> set = support::ListFolder(twoLost.Path());
    ToolDialog tool(twoLost.Path(), spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    const std::wstring refused = L"×\tリカバリファイル\t不足 (必要 2 個, 使用可能 1 個)";
    EXPECT_EQ(tool.Rows()[7], refused);
    tool.Click(IDC_SHOW_MESSAGES);
    tool.Start();
    ASSERT_TRUE(tool.Process().Running());
    EXPECT_TRUE(IsWindowVisible(tool.Window())) << "back for another try";
    EXPECT_EQ(tool.Rows()[7], refused) << "as the run's reading of the set found it";
    EXPECT_EQ(support::ListFolder(twoLost.Path()), set) << "nothing written";
}

// Run by tests/support/with-read-only-folder: the dialog on a set in a read-only folder, as on a CD
// or DVD. Into the set's own folder the restore fails with the system's error and the dialog comes
// back; into another folder, with 分割削除, the restore and its log go there, and the set and the
// tool stay, since nothing can be removed.
TEST(ReadOnlyFolder, TheDialogRestoresElsewhereAndRemovesNothing) {
    const std::wstring writable = support::Environment(L"QUENDRA_TEST_WRITABLE_SIDE");
    const std::wstring readOnly = support::Environment(L"QUENDRA_TEST_READ_ONLY_FOLDER");
    if (readOnly.empty()) GTEST_SKIP() << "no read-only folder (tests/support/with-read-only-folder mounts one as root)";
    sets::SetSpec spec = PlainSet();
    spec.testBuild = true;
    sets::MakeSplitSet(writable, spec);
    const std::vector<std::wstring> set = support::ListFolder(writable);
    ToolDialog tool(readOnly, spec.name);
    ASSERT_NE(tool.Window(), nullptr);
    tool.Click(IDC_WRITE_LOG);
    {
        BoxAnswerer answerer(tool.Process().ProcessId());
        tool.Start();
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{L"ログファイルの作成に失敗しました"});
    }
    ASSERT_TRUE(tool.Process().Running());
    EXPECT_TRUE(IsWindowVisible(tool.Window()));
    EXPECT_EQ(support::ListFolder(writable), set);

    support::TempFolder output(L"書ける 先");
    tool.ChooseOutputFolder(output.Path());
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
}  // namespace quendra::restore

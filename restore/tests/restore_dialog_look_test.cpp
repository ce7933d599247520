// The restore dialog of a real NAME.exe started without arguments, driven from this process: what
// it shows: the message boxes' buttons, a dark scheme, the recovery row and the layout around it.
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

}  // namespace
}  // namespace quendra::restore::dialog_test

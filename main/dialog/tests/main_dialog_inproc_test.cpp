// The main dialog inside the test process: what cannot be seen from another process (system
// menu, painting) and what only the shell delivers (drops, change notices).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "main/dialog/input_checks.h"
#include "main/dialog/main_dialog.h"
#include "main/main_res.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/handle.h"
#include "tests/support/test_support.h"

namespace quendra::app {
namespace {

namespace support = quendra::test;

// Empties the thread's message queue and hands each message to its window. The loop tests its
// deadline at the end, so the default of 0 still makes one full pass. A positive forMs keeps
// pumping for about that many milliseconds, for messages that arrive later.
void RunMessages(DWORD forMs = 0) {
    const ULONGLONG end = GetTickCount64() + forMs;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Without this pause a timed wait would spin on an empty queue. With forMs at 0 it is
        // skipped and the call returns once the queue is drained.
        if (forMs) Sleep(10);
    } while (GetTickCount64() < end);
}

// The dialog of this test program's own resources, modeless, in a start folder of its own.
class Fixture : public ::testing::Test {
protected:
    // The order matters: COM must be running on this thread before MakeLink creates shell objects,
    // and the common control classes must be registered before the dialog template that may name
    // them is loaded. If the assertion fails, the test body is not run but TearDown still is.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        dialog_ = std::make_unique<MainDialog>(start_.Path());
        ASSERT_TRUE(dialog_->CreateModeless(GetModuleHandleW(nullptr), IDD_MAIN_DIALOG, nullptr));
        RunMessages();
    }
    void TearDown() override {
        // The dialog goes first and its last messages are pumped while the COM apartment still
        // exists. CoUninitialize has to come last.
        dialog_.reset();
        RunMessages();
        CoUninitialize();
    }
    HWND Item(int id) const { return dialog_->Item(id); }
    std::wstring Text(int id) const { return dialog_->ItemText(id); }
    // Types text as a user would: focus moves into the edit, the text is set, and focus moves on
    // to the exit button, so the dialog sees the edit being left. The last argument TRUE makes
    // WM_NEXTDLGCTL read its WPARAM as a window handle rather than as a direction.
    void Enter(int id, const std::wstring& text) {
        SendMessageW(dialog_->Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
        SetWindowTextW(Item(id), text.c_str());
        SendMessageW(dialog_->Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_EXIT)), TRUE);
        RunMessages();
    }
    // What the shell sends an edit when one path is dropped on it.
    void Drop(int id, const std::wstring& path) {
        // A drop block is the DROPFILES header followed by a list of paths that ends in two nulls.
        // For a path of 10 characters that is 20 + (10 + 2) * 2 = 44 bytes.
        const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
        // GHND gives movable memory filled with zeros. The zeros supply both terminators, because
        // path.copy below writes none.
        HGLOBAL memory = GlobalAlloc(GHND, bytes);
        auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
        // pFiles is the offset from the start of the block to the list, which is the same place as
        // files + 1 below.
        files->pFiles = sizeof(DROPFILES);
        files->fWide = TRUE;
        path.copy(reinterpret_cast<wchar_t*>(files + 1), path.size());
        GlobalUnlock(memory);
        // The block is not freed here, since by the WM_DROPFILES convention the receiver ends the
        // drop and frees it. Sending instead of posting means the edit has handled the drop before
        // the queue is pumped.
        SendMessageW(Item(id), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
        RunMessages();
    }

    // Declared before dialog_, so the folder is destroyed after the dialog that works in it.
    support::TempFolder start_{L"開始"};
    std::unique_ptr<MainDialog> dialog_;
};

// Writes a .lnk file through the shell's own link object. The calling thread needs COM
// initialised, which the fixture has done. The result is true only if the final save succeeded.
bool MakeLink(const std::wstring& link, const std::wstring& target) {
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return false;
    ComOwner<IShellLinkW> linkOwner(shellLink);
    shellLink->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return false;
    ComOwner<IPersistFile> fileOwner(file);
    return SUCCEEDED(file->Save(link.c_str(), TRUE));
}

TEST_F(Fixture, WindowTitleIconsAndSystemMenu) {
    EXPECT_EQ(support::WindowText(dialog_->Window()), L" Quendra - Version 2.2.3.10");
    // FALSE returns the window's own copy of the system menu. TRUE would reset it to the standard
    // menu and lose the added item.
    HMENU menu = GetSystemMenu(dialog_->Window(), FALSE);
    wchar_t item[128] = {};
    GetMenuStringW(menu, IDM_ABOUTBOX, item, 128, MF_BYCOMMAND);
    EXPECT_STREQ(item, L"Quendraのバージョン情報(&A)...");
    const int count = GetMenuItemCount(menu);
    // The checks below index the last two entries, so a failed count of -1 or a single entry has
    // to stop the test here. The expected end of the menu is a separator followed by the about
    // item.
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_TRUE(SendMessageW(dialog_->Window(), WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(SendMessageW(dialog_->Window(), WM_GETICON, ICON_SMALL, 0));
    // GetPropW returns null for a property that was never set, so comparing with 1 also proves
    // that the dialog marked its window under its base name.
    EXPECT_EQ(GetPropW(dialog_->Window(), dialog_->BaseName().c_str()), reinterpret_cast<HANDLE>(1));
    // The window's styles: a minimise box, no maximise box, in the task bar.
    const LONG_PTR style = GetWindowLongPtrW(dialog_->Window(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(GetWindowLongPtrW(dialog_->Window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(Fixture, MessagePanelPaintsInItsKindsColourOnItsOwnGround) {
    // Has the panel draw into a memory bitmap and reads that back, so the result does not depend
    // on the window being shown or uncovered. Pixels are stored row by row: the one at (x, y) has
    // index y * width + x.
    auto paintedColours = [this] {
        HWND panel = Item(IDC_MESSAGE);
        RECT area{};
        GetClientRect(panel, &area);
        HDC screen = GetDC(panel);
        MemoryDc dc(CreateCompatibleDC(screen));
        // The bitmap is modelled on the panel's DC, not on dc: a new memory DC holds a one by one
        // monochrome bitmap, and a bitmap compatible with that would have no colours.
        GdiObject bitmap(CreateCompatibleBitmap(screen, area.right, area.bottom));
        ReleaseDC(panel, screen);
        HGDIOBJ old = SelectObject(dc.Get(), bitmap.Get());
        SendMessageW(panel, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        std::vector<COLORREF> colours;
        for (int y = 0; y < area.bottom; ++y)
            for (int x = 0; x < area.right; ++x) colours.push_back(GetPixel(dc.Get(), x, y));
        // The bitmap has to be out of the DC before it is deleted. It is declared after dc and
        // therefore destroyed first, so the old object is put back here.
        SelectObject(dc.Get(), old);
        return colours;
    };
    auto has = [](const std::vector<COLORREF>& colours, COLORREF colour) {
        return std::find(colours.begin(), colours.end(), colour) != colours.end();
    };
    // Full blocks fill their character cells, which leaves large areas in the exact text colour.
    // Thin strokes could be blended with the ground by font smoothing and never show it.
    const std::wstring solid = L"████████";
    const struct {
        int kind;
        COLORREF colour;
    } kinds[] = {{0, RGB(0, 0, 0)}, {1, RGB(0, 0, 228)}, {2, RGB(228, 0, 0)}};
    for (const auto& k : kinds) {
        dialog_->SetMessage(solid, k.kind);
        EXPECT_EQ(Text(IDC_MESSAGE), solid);
        const auto colours = paintedColours();
        EXPECT_TRUE(has(colours, k.colour)) << k.kind;
        // Both colours are the panel's own, whatever the system's scheme: readable on any of them.
        EXPECT_TRUE(has(colours, RGB(255, 255, 255))) << k.kind;
        // With kind 1, for example, blue must be found while black and red must not, so a colour
        // left over from the kind before would be caught.
        for (const auto& other : kinds) {
            if (other.kind != k.kind) {
                EXPECT_FALSE(has(colours, other.colour)) << k.kind << " " << other.kind;
            }
        }
    }
    // Two lines: both painted, the first from the top left inset by two pixels.
    dialog_->SetMessage(L"█\r\n█", 2);
    const auto colours = paintedColours();
    RECT area{};
    GetClientRect(Item(IDC_MESSAGE), &area);
    // Index 1 * width + 1 is the pixel at (1, 1), which lies inside the two-pixel inset and so
    // must not have the text colour although a full block starts the line.
    EXPECT_NE(colours[static_cast<size_t>(1 * area.right + 1)], RGB(228, 0, 0));
    EXPECT_EQ(std::count(colours.begin(), colours.end(), RGB(228, 0, 0)) > 0, true);
}

TEST_F(Fixture, DropEdits) {
    support::TempFolder data(L"落とす");
    const std::wstring file = data / L"ファイル.bin";
    support::WriteBytes(file, support::PatternBytes(10));
    const std::wstring folder = data / L"フォルダ";
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(MakeLink(data / L"フォルダへ.lnk", folder));
    ASSERT_TRUE(MakeLink(data / L"ファイルへ.lnk", file));
    // The text before any drop. The refused drops below are recognised by its still being there.
    const std::wstring destination = Text(IDC_DESTINATION);

    // The destination takes folders only.
    Drop(IDC_DESTINATION, file);
    EXPECT_EQ(Text(IDC_DESTINATION), destination);
    // A link is judged by its target: this one leads to a file and is refused just as the file
    // itself was, while the link to a folder further down is replaced by that folder.
    Drop(IDC_DESTINATION, data / L"ファイルへ.lnk");
    EXPECT_EQ(Text(IDC_DESTINATION), destination);
    Drop(IDC_DESTINATION, data / L"無い");
    EXPECT_EQ(Text(IDC_DESTINATION), destination);
    Drop(IDC_DESTINATION, data / L"フォルダへ.lnk");
    EXPECT_EQ(Text(IDC_DESTINATION), folder);
    EXPECT_EQ(dialog_->Settings().savFolder, folder);
    // In the command line the folder gets a closing backslash that the edit and the settings do
    // not have: C:\out appears as "C:\out\" with a space after it.
    EXPECT_NE(Text(IDC_COMMAND_LINE).find(L"\"" + folder + L"\\\" "), std::wstring::npos);

    // The source takes both; a folder switches it to the folder kind and the file path is kept.
    Drop(IDC_SOURCE_PATH, data / L"ファイルへ.lnk");
    // The edit shows the link's target and not the .lnk path. A srcKind of 0 stands for a file and
    // 1 for a folder.
    EXPECT_EQ(Text(IDC_SOURCE_PATH), file);
    EXPECT_EQ(dialog_->Settings().srcKind, 0);
    EXPECT_EQ(dialog_->Settings().srcFile, file);
    Drop(IDC_SOURCE_PATH, folder);
    EXPECT_EQ(dialog_->Settings().srcKind, 1);
    EXPECT_EQ(dialog_->Settings().srcFolder, folder);
    EXPECT_EQ(dialog_->Settings().srcFile, file);
    EXPECT_EQ(IsDlgButtonChecked(dialog_->Window(), IDC_SOURCE_FOLDER), BST_CHECKED);
    // The style bit is the control's own state. IsWindowVisible would also ask whether the parent
    // dialog is shown.
    EXPECT_TRUE(GetWindowLongPtrW(Item(IDC_SUB_FOLDERS), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongPtrW(Item(IDC_FILE_INFO), GWL_STYLE) & WS_VISIBLE);

    // The move folder takes folders only, and a drop saves the settings at once.
    Drop(IDC_MOVE_PATH, file);
    EXPECT_EQ(dialog_->Settings().movePath, L"");
    EXPECT_TRUE(support::FileExists(start_ / kSettingsFileName));
    Drop(IDC_MOVE_PATH, folder);
    EXPECT_EQ(dialog_->Settings().movePath, folder);
    EXPECT_TRUE(support::FileExists(start_ / kSettingsFileName));
}

TEST_F(Fixture, ShellNoticesForTheDestinationDriveRefresh) {
    support::TempFolder data(L"通知");
    const std::wstring source = data / L"元.bin";
    support::WriteBytes(source, support::PatternBytes(100));
    Enter(IDC_SOURCE_PATH, source);
    Enter(IDC_DESTINATION, data.Path());
    // The source lies in the folder used as destination, so a notice about it concerns the
    // destination's drive. The test needs this ready message as its starting point, hence the
    // assertion.
    ASSERT_EQ(Text(IDC_MESSAGE), L"準備ＯＫ");
    // Only the notice can tell the dialog that the source went away.
    DeleteFileW(source.c_str());
    // Gives the dialog time to notice the deletion by itself, so that the unchanged message shows
    // it does not poll.
    RunMessages(100);
    EXPECT_EQ(Text(IDC_MESSAGE), L"準備ＯＫ");
    // SHCNF_FLUSH holds the call until the notice has been delivered to the affected components,
    // and the pumping after it lets the dialog's window act on it.
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW | SHCNF_FLUSH, source.c_str(), nullptr);
    RunMessages(300);
    EXPECT_EQ(Text(IDC_MESSAGE), L"作業元ファイルが存在しません");
}

TEST_F(Fixture, DeviceNoticesRefreshAndRenewTheWatch) {
    support::TempFolder data(L"装置");
    const std::wstring source = data / L"元.bin";
    support::WriteBytes(source, support::PatternBytes(100));
    Enter(IDC_SOURCE_PATH, source);
    Enter(IDC_DESTINATION, data.Path());
    DeleteFileW(source.c_str());
    // A disk that is about to go: the watch lets go of it, so a shell notice changes nothing.
    SendMessageW(dialog_->Window(), WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0);
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW | SHCNF_FLUSH, source.c_str(), nullptr);
    RunMessages(300);
    // The source is already gone, but with the watch released the dialog has not learned of it and
    // still shows the ready message.
    EXPECT_EQ(Text(IDC_MESSAGE), L"準備ＯＫ");
    // A disk that arrived: everything is recomputed.
    SendMessageW(dialog_->Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    // No messages are pumped in between, so the dialog has to recompute within its handling of
    // WM_DEVICECHANGE itself. Its LPARAM is 0 here, with no device header to read.
    EXPECT_EQ(Text(IDC_MESSAGE), L"作業元ファイルが存在しません");
}

// Run by the small-drive script: a small volume mounted on a folder whose free space only this
// test changes.
TEST_F(Fixture, FreeSpaceFollowsAFileWrittenOnTheDestination) {
    wchar_t mounted[MAX_PATH] = {};
    // The result is 0 when the variable is unset or empty, and the test is then skipped rather
    // than failed.
    if (!GetEnvironmentVariableW(L"QUENDRA_TEST_MOUNTED_FOLDER", mounted, MAX_PATH))
        GTEST_SKIP() << "no small volume (run through with-small-drive as root)";
    const std::wstring destination = mounted;
    support::TempFolder data(L"空き");
    support::WriteBytes(data / L"元.bin", support::PatternBytes(100));
    Enter(IDC_SOURCE_PATH, data / L"元.bin");
    Enter(IDC_DESTINATION, destination);
    // Queries the volume on each call, so the expected text is that of the moment. It has to be
    // called again after the file is written, not kept.
    auto diskLine = [&destination] {
        const auto [freeBytes, totalBytes] = support::FreeAndTotalBytes(destination);
        return std::wstring(kDiskInfoLead) + support::SizeTextByHand(freeBytes) + L" (" +
               support::SizeTextByHand(totalBytes) + L"), ";
    };
    const std::wstring before = Text(IDC_DISK_INFO);
    // Only the start is compared, because the text goes on after "), " with something this lambda
    // does not predict.
    EXPECT_EQ(before.substr(0, diskLine().size()), diskLine());
    // The name is appended with no separator, so the folder in the variable has to end in a
    // backslash.
    const std::wstring file = destination + L"書いた.bin";
    // 3 * 1024 * 1024 = 3,145,728 bytes. The amount has to be large enough to change the rounded
    // figure in the text, since the test expects the text to differ.
    support::WriteBytes(file, support::PatternBytes(3 * 1024 * 1024));
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    RunMessages(300);
    const std::wstring after = Text(IDC_DISK_INFO);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.substr(0, diskLine().size()), diskLine());
    DeleteFileW(file.c_str());
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    RunMessages(300);
    // An exact return to the first text works only while nothing else writes to the volume.
    EXPECT_EQ(Text(IDC_DISK_INFO), before);
}

}  // namespace
}  // namespace quendra::app

// The real Quendra.exe in a start folder of its own, beside copies of the runner and the restore
// tool, driven through its controls from this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "main/settings/app_settings.h"
#include "main/dialog/drop_edit.h"
#include "main/dialog/main_dialog.h"
#include "main/launch/runner_command.h"
#include "main/tests/main_harness.h"
#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/hand_over.h"
#include "shared/handle.h"
#include "shared/password_store.h"
#include "shared/path_text.h"

namespace quendra::app {
namespace {

namespace support = quendra::test;
using test::MainProgram;
using test::StartFolder;

// One megabyte as 1048576 bytes. The expected sizes are counted in it: a file of exactly kMB bytes
// is shown as 1.00 MB, and a custom size of 1 cuts pieces of this length.
constexpr size_t kMB = 1 << 20;

// Reads one value straight from the settings file in the start folder. The default of a single
// control character makes a missing key or a missing file differ from a key stored with an empty
// value. It reads the file and not the dialog, so callers wait for the program to end or to have
// saved.
std::wstring IniValue(const StartFolder& start, const wchar_t* section, const wchar_t* key) {
    wchar_t value[4096] = {};
    GetPrivateProfileStringW(section, key, L"\x01", value, 4096, (start / kSettingsFileName).c_str());
    return value;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// A source file and a destination folder, chosen in the dialog as a user does, with 1 MB pieces
// and no progress display (the runner then ends by itself).
struct SplitJob {
    // The names mix Japanese text and spaces, so a path that lost its quotes or its characters on
    // the way to the runner would show up as a missing output file.
    support::TempFolder source{L"作業元 データ"};
    support::TempFolder destination{L"保存先 フォルダ"};
    std::wstring name = L"動画 サンプル.avi";
    // With 1 MB pieces, 2 * 1048576 + 100 bytes give two full pieces and a third of 100 bytes.
    // Split() and the size check on ".003" depend on this length, so changing it means changing
    // them too.
    std::vector<uint8_t> data = support::PatternBytes(2 * kMB + 100, 7);

    SplitJob() { support::WriteBytes(source / name, data); }
    std::wstring SourceFile() const { return source / name; }

    // Brings the dialog to a state that can start. The custom size is chosen before its text is
    // entered because that field is disabled while a preset is in use. Enter also leaves the
    // field, which makes the dialog take and clamp the value, unlike Type.
    void ChooseIn(const MainProgram& program, bool showProgress = false) const {
        program.Enter(IDC_SOURCE_PATH, SourceFile());
        program.Enter(IDC_DESTINATION, destination.Path());
        program.Click(IDC_SIZE_CUSTOM);
        program.Enter(IDC_CUSTOM_SIZE, L"1");
        // A click toggles the check box, so it is sent only when the present state differs from
        // the wanted one. On a first start the box is ticked, and the default argument therefore
        // clears it.
        if (program.Checked(IDC_SHOW_PROGRESS) != showProgress) program.Click(IDC_SHOW_PROGRESS);
    }
    // The third piece is the last one, so its presence stands for a run that got to the end. Only
    // existence is tested here; callers that care about content read the files themselves.
    bool Split() const { return support::FileExists(destination / (name + L".003")); }
};

TEST(MainDialog, FirstStartWithoutAFile) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    EXPECT_EQ(support::WindowText(program.Window()), L" Quendra - Version 2.2.3.10");
    EXPECT_TRUE(program.Checked(IDC_SOURCE_FILE));
    EXPECT_FALSE(program.Checked(IDC_SOURCE_FOLDER));
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
    EXPECT_EQ(program.Text(IDC_DESTINATION), SpecialFolderPath(5));
    EXPECT_TRUE(program.Checked(IDC_SIZE_PRESET));
    // Index 4 is the preset of 1024 MB, which is why the command line checked further down has "-s
    // 1024".
    EXPECT_EQ(program.Selected(IDC_PRESET_LIST), 4);
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE));
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE_SPIN));
    // Each of these waits for something a first start lacks: the password and cipher controls for
    // encryption, the seconds and the after-run list for automatic close, watch mode for a source
    // folder, and the start button for a source.
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_CIPHER_AUTO, IDC_CIPHER_BLOWFISH, IDC_CIPHER_CAMELLIA,
                   IDC_CLOSE_SECONDS, IDC_CLOSE_SECONDS_SPIN, IDC_AFTER_RUN, IDC_WATCH_MODE, IDC_START_SPLIT})
        EXPECT_FALSE(program.Enabled(id)) << id;
    EXPECT_EQ(program.Message(), L"作業元が指定されていません");
    EXPECT_EQ(program.MessageKind(), 2);
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：");
    // The free and total space depend on the machine, so only the label in front is compared, and
    // the length shows that something follows it.
    EXPECT_TRUE(program.Text(IDC_DISK_INFO).rfind(L"ディスク情報：", 0) == 0);
    EXPECT_GT(program.Text(IDC_DISK_INFO).size(), std::wstring(L"ディスク情報：").size());
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"256");
    EXPECT_EQ(program.Text(IDC_CLOSE_SECONDS), L"0");
    EXPECT_EQ(program.Selected(IDC_PRIORITY), 2);
    EXPECT_EQ(program.Selected(IDC_AFTER_RUN), 0);
    for (int id : {IDC_RESTORE_TOOL, IDC_VERIFY, IDC_COPY_SMALL, IDC_CONFIRM_EXISTING, IDC_SKIP_SAME,
                   IDC_SHOW_PROGRESS, IDC_RESTORE_INFO, IDC_WRITE_LOG})
        EXPECT_TRUE(program.Checked(id)) << id;
    EXPECT_FALSE(program.Checked(IDC_AUTO_CLOSE));
    EXPECT_FALSE(program.Checked(IDC_ENCRYPT));
    EXPECT_TRUE(program.Checked(IDC_CIPHER_AUTO));
    EXPECT_TRUE(program.Visible(IDC_FILE_INFO));
    EXPECT_FALSE(program.Visible(IDC_SUB_FOLDERS));
    for (int id : {IDC_JOB_LIST, IDC_MAX_RUN, IDC_INTERVAL, IDC_SKIP_ERROR, IDC_ENDED_DELETE, IDC_ENDED_MOVE,
                   IDC_MOVE_PATH, IDC_MOVE_BROWSE, IDC_WATCH_START}) {
        // Visibility and the enabled state are separate in Windows: a hidden control can still be
        // enabled, so both are checked.
        EXPECT_FALSE(program.Visible(id)) << id;
        EXPECT_FALSE(program.Enabled(id)) << id;
    }
    // The whole line is compared once here, which fixes the order of the options; later tests look
    // for parts of it. The destination comes before the source, the empty source still gets its
    // pair of quotes, and the line ends in a space. There is no "-c", as automatic close is off.
    EXPECT_EQ(program.CommandLine(), L"\"" + start.Path() +
                                         L"QuendraRun.exe\" -s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l \"" +
                                         SpecialFolderPath(5) + L"\" \"\" ");
    // A window property can be read from another process, and here it holds the plain number 1 in
    // place of a real handle.
    EXPECT_EQ(GetPropW(program.Window(), L"Quendra"), reinterpret_cast<HANDLE>(1));

    // Closed by its title bar: nothing is written.
    program.Close();
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_FALSE(support::FileExists(start / kSettingsFileName));
}

// Walks the size choices and a few options, checking that the command line follows each change at
// once, then that the exit button stores them and a second start on the same folder loads them.
TEST(MainDialog, PresetsAndTheCustomSize) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    // The count is asserted first because the loop uses each index both for the list and for
    // kSizePresets. An index past the end of the list would return -1 as the text length, which
    // the resize below cannot take.
    ASSERT_EQ(SendMessageW(program.Item(IDC_PRESET_LIST), CB_GETCOUNT, 0, 0), 12);
    for (int i = 0; i < 12; ++i) {
        std::wstring text(64, L'\0');
        // The message writes into the 64-character buffer and returns the length without the
        // terminating zero, so the resize trims the string to the real text. The system carries
        // the text of this message across processes, so a pointer into this process works.
        text.resize(static_cast<size_t>(
            SendMessageW(program.Item(IDC_PRESET_LIST), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        EXPECT_EQ(text, kSizePresets[static_cast<size_t>(i)].text);
        program.Select(IDC_PRESET_LIST, i);
        EXPECT_TRUE(Contains(program.CommandLine(),
                             L" -s " + std::to_wstring(kSizePresets[static_cast<size_t>(i)].megabytes) + L" -b "))
            << i;
    }
    program.Click(IDC_SIZE_CUSTOM);
    EXPECT_FALSE(program.Enabled(IDC_PRESET_LIST));
    EXPECT_TRUE(program.Enabled(IDC_CUSTOM_SIZE));
    EXPECT_TRUE(program.Enabled(IDC_CUSTOM_SIZE_SPIN));
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 256 "));
    // The line follows the text as typed; leaving the field clamps it.
    program.Type(IDC_CUSTOM_SIZE, L"300");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 300 "));
    program.Click(IDC_SIZE_PRESET);
    EXPECT_TRUE(program.Enabled(IDC_PRESET_LIST));
    // The list kept the last index the loop selected, 11, while the custom size was in use, so
    // going back to the presets brings 8106 MB and not the first start's 1024.
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 8106 "));

    program.Select(IDC_PRIORITY, 4);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -p 4 "));
    program.Click(IDC_SHOW_PROGRESS);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -d "));
    program.Click(IDC_AUTO_CLOSE);
    EXPECT_TRUE(program.Enabled(IDC_CLOSE_SECONDS));
    EXPECT_TRUE(program.Enabled(IDC_AFTER_RUN));
    program.Type(IDC_CLOSE_SECONDS, L"15");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -c 15 -t 0 "));
    program.Select(IDC_AFTER_RUN, 3);

    // The exit button saves what the dialog shows.
    program.Click(IDC_EXIT);
    // The values below are read only once the process has ended, so the save made on exit is
    // complete.
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctSize"), L"11");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"KndSize"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"DivSize"), L"256");  // typed, but the field was never left
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctPty"), L"4");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctDwn"), L"3");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ChkDsp"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ChkCls"), L"1");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ClsTime"), L"15");
    EXPECT_EQ(IniValue(start, L"AppEnviron", L"Title"), L"Quendra");

    // A restart shows them again.
    MainProgram again(start);
    // The second program runs on the same start folder, so the settings file is the only thing
    // that links it to the first.
    ASSERT_TRUE(again.Window());
    EXPECT_EQ(again.Selected(IDC_PRESET_LIST), 11);
    EXPECT_EQ(again.Selected(IDC_PRIORITY), 4);
    EXPECT_EQ(again.Selected(IDC_AFTER_RUN), 3);
    EXPECT_FALSE(again.Checked(IDC_SHOW_PROGRESS));
    EXPECT_EQ(again.Text(IDC_CLOSE_SECONDS), L"15");
}

// Checks the limits of the three number fields in both ways a value can change: typed text when
// the field is left, and the arrows beside it.
TEST(MainDialog, UpDownRules) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Click(IDC_SIZE_CUSTOM);
    struct Leave {
        std::wstring typed, shown;
    };
    // The custom size runs from 1 to 65536. 0 and an empty field become 1, 70000 becomes 65536,
    // and 123 lies inside the range and stays.
    for (const Leave& c : {Leave{L"0", L"1"}, Leave{L"70000", L"65536"}, Leave{L"", L"1"}, Leave{L"123", L"123"}}) {
        program.Enter(IDC_CUSTOM_SIZE, c.typed);
        EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), c.shown) << c.typed;
    }
    program.Enter(IDC_CUSTOM_SIZE, L"65535");
    // The first step up takes 65535 to 65536 and the second has to stay there: the arrows stop at
    // a limit and do not wrap round to the other end. The steps down from 2 test the same at 1.
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"65536");
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"65536");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 65536 "));
    program.Enter(IDC_CUSTOM_SIZE, L"2");
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, false);
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, false);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"1");

    // The buffer size: 自動 is 0.
    program.Arrow(IDC_BUFFER_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"1");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -t 1 "));
    program.Arrow(IDC_BUFFER_SIZE_SPIN, false);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -t 0 "));
    // The field already stands at its lowest value, so another step down changes nothing and the
    // word stays in place of a number.
    program.Arrow(IDC_BUFFER_SIZE_SPIN, false);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    // 64 is the upper limit: 99 is cut to it on leaving, and an arrow up from there has no effect.
    // Text without a number counts as 0 and so shows the word again.
    program.Enter(IDC_BUFFER_SIZE, L"99");
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"64");
    program.Arrow(IDC_BUFFER_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"64");
    program.Enter(IDC_BUFFER_SIZE, L"abc");
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");

    // The seconds of 自動終了: 0 to 60.
    program.Click(IDC_AUTO_CLOSE);
    // Typed without leaving the field, so the arrow has to count from the text as it stands: 59,
    // then 60, then still 60.
    program.Type(IDC_CLOSE_SECONDS, L"59");
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, true);
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CLOSE_SECONDS), L"60");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -c 60 "));
    program.Type(IDC_CLOSE_SECONDS, L"0");
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, false);
    EXPECT_EQ(program.Text(IDC_CLOSE_SECONDS), L"0");

    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The file gets the number 0 even though the field shows a word, and the custom size and the
    // seconds are stored as the arrows left them.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"BufSize"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"DivSize"), L"1");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ClsTime"), L"0");
}

// The dialog keeps one path for the file kind and another for the folder kind. Switching between
// the kinds swaps the text of the one edit field, and both paths are saved.
TEST(MainDialog, SourceKindsKeepTheirPaths) {
    StartFolder start;
    support::TempFolder data(L"データ");
    support::WriteBytes(data / L"一.bin", support::PatternBytes(kMB));
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, data / L"一.bin");
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：1.00 MB ");
    program.Click(IDC_SOURCE_FOLDER);
    // The folder kind has no path of its own yet, so the field turns empty; the file's path is
    // kept aside and comes back when the kind is switched again.
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
    EXPECT_FALSE(program.Visible(IDC_FILE_INFO));
    EXPECT_TRUE(program.Visible(IDC_SUB_FOLDERS));
    EXPECT_EQ(program.Message(), L"作業元が指定されていません");
    program.Enter(IDC_SOURCE_PATH, data.Path() + L"無い");
    EXPECT_EQ(program.Message(), L"作業元フォルダが存在しません");
    // The folder is entered without its closing backslash. The field keeps the text as typed,
    // while the command line adds the backslash, which is why the two later checks expect
    // different forms.
    program.Enter(IDC_SOURCE_PATH, RemoveTrailingBackslash(data.Path()));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");
    EXPECT_EQ(program.MessageKind(), 1);
    EXPECT_TRUE(program.Enabled(IDC_WATCH_MODE));
    program.Click(IDC_SUB_FOLDERS);
    // "-u" has its place between the size and "-b". It belongs to the folder kind: it disappears
    // with the switch back to a file although the box is not clicked again.
    EXPECT_TRUE(Contains(program.CommandLine(), L"-s 1024 -u -b"));
    EXPECT_TRUE(Contains(program.CommandLine(), L"\"" + data.Path() + L"\" "));
    program.Click(IDC_SOURCE_FILE);
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), data / L"一.bin");
    EXPECT_FALSE(Contains(program.CommandLine(), L" -u "));
    program.Click(IDC_SOURCE_FOLDER);
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), RemoveTrailingBackslash(data.Path()));
    program.Enter(IDC_SOURCE_PATH, data.Path());
    // Its own folder as the destination: no watching of the folder into itself.
    program.Click(IDC_SAME_FOLDER);
    EXPECT_FALSE(program.Enabled(IDC_WATCH_MODE));

    // A folder dropped on the source edit while the kind is file: the kind follows the drop.
    program.Click(IDC_SOURCE_FILE);
    // Stands in for a drop. The message carries only the id of the control and no path, so the
    // text has to be in the field before it is sent.
    program.Type(IDC_SOURCE_PATH, data.Path());
    SendMessageW(program.Window(), kMsgPathDropped, IDC_SOURCE_PATH, 0);
    EXPECT_TRUE(program.Checked(IDC_SOURCE_FOLDER));
    EXPECT_FALSE(program.Checked(IDC_SOURCE_FILE));
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcKind"), L"1");
    // The folder path stood in the field while the kind was still file, yet the stored file path
    // is the earlier one: the drop moves the new path to the folder kind and leaves the file's own
    // path alone.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFile"), data / L"一.bin");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFolder"), data.Path());
}

// Opens the real system dialogs behind the browse buttons and answers them from outside, checking
// that a cancel leaves the path alone and that a chosen file goes through the same update as a
// typed one.
TEST(MainDialog, BrowseButtonsAndFocus) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    // Entering a path field selects all of it.
    program.Focus(IDC_SOURCE_PATH);
    // With null pointers the message still returns both ends of the selection packed into one
    // value, the start in the low word and the end in the high word. A full selection is therefore
    // 0 and the length of the path.
    const auto selection = static_cast<DWORD>(SendMessageW(program.Item(IDC_SOURCE_PATH), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), job.SourceFile().size());
    program.Focus(IDC_EXIT);

    // The destination's folder browser, cancelled: nothing changes.
    const std::wstring destination = program.Text(IDC_DESTINATION);
    // Posted and not sent: the click opens a modal dialog and would not return until that is
    // closed, so a sent message would block this test before it could answer.
    PostMessageW(program.Item(IDC_DESTINATION_BROWSE), BM_CLICK, 0, 0);
    HWND browser = program.WaitMessageBox();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(support::HasChildText(browser, L"保存先フォルダを選択してください"));
    MainProgram::Answer(browser, IDCANCEL);
    EXPECT_EQ(program.Text(IDC_DESTINATION), destination);

    // The source file's open dialog: a file chosen in it becomes the source.
    support::WriteBytes(job.source / L"別.bin", support::PatternBytes(2 * kMB));
    PostMessageW(program.Item(IDC_SOURCE_BROWSE), BM_CLICK, 0, 0);
    HWND open = program.WaitMessageBox();
    ASSERT_TRUE(open);
    EXPECT_EQ(support::WindowText(open), L"作業元ファイルの選択");
    HWND name = GetDlgItem(open, 1148);  // the file name box of the open dialog
    // The box can be a combo box that holds the real edit field. The text goes to that inner field
    // where there is one, otherwise to the box itself, and id 1152 is tried if neither was found.
    if (HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr)) name = edit;
    if (!name) name = GetDlgItem(open, 1152);
    ASSERT_TRUE(name);
    const std::wstring chosen = job.source / L"別.bin";
    // A full path is set, so the folder in which the dialog happens to open does not matter.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
    MainProgram::Answer(open, IDOK);
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), chosen);
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：2.00 MB ");
    EXPECT_TRUE(Contains(program.CommandLine(), L"\"" + chosen + L"\" "));

    // The source folder's browser has its own title.
    program.Click(IDC_SOURCE_FOLDER);
    PostMessageW(program.Item(IDC_SOURCE_BROWSE), BM_CLICK, 0, 0);
    browser = program.WaitMessageBox();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(support::HasChildText(browser, L"分割元フォルダを選択してください"));
    MainProgram::Answer(browser, IDCANCEL);
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
}

// With the box for the source's own folder ticked, the destination field no longer counts: even an
// empty one stops blocking the start, and the command line takes the folder part of the source
// file as its destination.
TEST(MainDialog, SameFolderAsDestination) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    program.Enter(IDC_DESTINATION, L"");
    EXPECT_EQ(program.Message(), L"保存先が指定されていません");
    EXPECT_FALSE(program.Enabled(IDC_START_SPLIT));
    program.Click(IDC_SAME_FOLDER);
    EXPECT_FALSE(program.Enabled(IDC_DESTINATION));
    EXPECT_FALSE(program.Enabled(IDC_DESTINATION_BROWSE));
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");
    EXPECT_TRUE(Contains(program.CommandLine(), L"\"" + job.source.Path() + L"\" \"" + job.SourceFile() + L"\" "));
}

// Follows the password from typing to storage. The start needs two equal entries, and only then
// are "-w" and the hand-over file there for the runner.
TEST(MainDialog, PasswordRule) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.Click(IDC_ENCRYPT);
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_CIPHER_AUTO, IDC_CIPHER_CAMELLIA})
        EXPECT_TRUE(program.Enabled(id));
    // Encryption locks the restore tool and small-file options for as long as it is on, whatever
    // the passwords are. The start button is locked only until the two entries agree.
    for (int id : {IDC_RESTORE_TOOL, IDC_COPY_SMALL, IDC_START_SPLIT}) EXPECT_FALSE(program.Enabled(id)) << id;
    program.Enter(IDC_PASSWORD, L"秘密のパスワード");
    for (int id : {IDC_RESTORE_TOOL, IDC_COPY_SMALL, IDC_START_SPLIT}) EXPECT_FALSE(program.Enabled(id)) << id;
    // Both texts have eight characters and differ only in the last one, so a comparison of lengths
    // or of the first part would let this pass.
    program.Enter(IDC_PASSWORD_CONFIRM, L"秘密のパスワーー");
    EXPECT_FALSE(program.Enabled(IDC_START_SPLIT));
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));
    EXPECT_FALSE(support::FileExists(start / kHandOverFileName));
    program.Click(IDC_CIPHER_CAMELLIA);
    program.Enter(IDC_PASSWORD_CONFIRM, L"秘密のパスワード");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_FALSE(program.Enabled(IDC_RESTORE_TOOL));
    EXPECT_FALSE(program.Enabled(IDC_COPY_SMALL));
    // The number after "-w" is the position of the chosen cipher, 2 for this one, as the test of
    // the encrypted split works out from the control ids.
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -w 2 \""));
    EXPECT_EQ(ReadPasswordHandOver(start.Path()), L"秘密のパスワード");
    const std::wstring handOver = support::ReadAnsiText(start / kHandOverFileName);
    // The file is hex digits with two closing characters: at least 32 digits plus 2 makes 34, and
    // the first character that is not a digit must stand exactly two places before the end. The
    // password is therefore not there as plain text.
    EXPECT_GE(handOver.size(), 34u);
    EXPECT_EQ(handOver.find_first_not_of(L"0123456789ABCDEF"), handOver.size() - 2);
    program.Click(IDC_ENCRYPT);
    EXPECT_TRUE(program.Enabled(IDC_RESTORE_TOOL));
    EXPECT_TRUE(program.Enabled(IDC_COPY_SMALL));
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));

    // More than 16 characters are cut when the field is left.
    program.Click(IDC_ENCRYPT);
    program.Enter(IDC_PASSWORD, L"12345678901234567890");
    // The 20 characters entered above were cut to the first 16, so these 16 match. The 17 entered
    // next are cut to the same 16, and the pair still matches.
    program.Enter(IDC_PASSWORD_CONFIRM, L"1234567890123456");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.Enter(IDC_PASSWORD_CONFIRM, L"12345678901234567");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_EQ(ReadPasswordHandOver(start.Path()), L"1234567890123456");
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The settings file holds the password in protected form, so it is opened before it is
    // compared. The fallback "?" turns a value that cannot be opened into a failed comparison and
    // not an exception.
    const std::wstring stored = IniValue(start, L"SysEnviron", L"StrPwd");
    EXPECT_EQ(OpenProtectedPassword(stored).value_or(L"?"), L"1234567890123456");

    // After a restart the confirmation is empty again, so the start waits for it.
    MainProgram again(start);
    ASSERT_TRUE(again.Window());
    EXPECT_TRUE(again.Checked(IDC_ENCRYPT));
    EXPECT_FALSE(again.Enabled(IDC_START_SPLIT));
    again.Enter(IDC_PASSWORD_CONFIRM, L"1234567890123456");
    EXPECT_TRUE(again.Enabled(IDC_START_SPLIT));
}

// The runner's progress window at its end wait, of the runner in the start folder.
HWND RunnerWindowAtItsEnd(const StartFolder& start, DWORD timeoutMs = 60000) {
    // EnumWindows passes its callback a single number, so the path to look for and the result
    // travel together in this struct through its address.
    struct Search {
        std::wstring program;
        HWND found;
    } search{start / L"QuendraRun.exe", nullptr};
    auto find = [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        HWND button = GetDlgItem(window, 1225);
        // The button's text is part of the condition, because its presence alone does not show
        // that the runner has finished. Returning TRUE goes on to the next window.
        if (!IsWindowVisible(window) || !button || support::WindowText(button) != L"閉じる(&C)") return TRUE;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        wchar_t path[MAX_PATH * 4] = {};
        DWORD length = MAX_PATH * 4;
        // Another copy of the runner could show the same window, so the full path of the owning
        // process has to match the one in this start folder. The comparison ignores case, as
        // Windows paths do. A process that cannot be opened is passed over.
        if (process && QueryFullProcessImageNameW(process.Get(), 0, path, &length) &&
            CompareStringOrdinal(path, -1, s->program.c_str(), -1, TRUE) == CSTR_EQUAL)
            s->found = window;
        return s->found ? FALSE : TRUE;
    };
    // Each round lists the windows afresh, since the runner's window may appear at any moment. On
    // timeout the result is still null, which callers have to check.
    support::WaitUntil(
        [&] {
            EnumWindows(find, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

// One full run with the progress window: the dialog saves, hides, waits for the runner and comes
// back with a fresh state.
TEST(MainDialog, StartRunsTheRunnerAndComesBack) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    // With the progress display on, the runner stays at its end until its button is pressed. That
    // gives the test time to find the window and read its position.
    job.ChooseIn(program, true);
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.PressStart();
    ASSERT_TRUE(program.WaitHidden());
    // The settings were saved before the runner started.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFile"), job.SourceFile());
    HWND runner = RunnerWindowAtItsEnd(start);
    ASSERT_TRUE(runner);
    // Let a position request or two reach the runner at its end wait.
    Sleep(700);
    // The position is read before the close, because afterwards there is no window left to ask.
    RECT place{};
    GetWindowRect(runner, &place);
    // Sends the notification that a press of the button would give its parent, so the real pointer
    // and the focus are not needed.
    SendMessageW(runner, WM_COMMAND, MAKEWPARAM(1225, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(runner, 1225)));
    ASSERT_TRUE(program.WaitShown());
    EXPECT_TRUE(job.Split());
    EXPECT_EQ(support::ReadBytes(job.destination / (job.name + L".003")).size(), 100u);
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".exe")));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");

    // The position the runner reported is what the next save keeps.
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The expected text is the runner's left and top edge joined by a comma, so the dialog takes
    // over the place of the runner's window for its next start.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"WinPos"),
              std::to_wstring(place.left) + L"," + std::to_wstring(place.top));
}

// Text values typed into the settings file by hand reach the runner only as the numbers they start
// with: a custom size followed by a quoted folder does not send the set there.
TEST(MainDialog, TextSettingsReachTheRunnerAsNumbers) {
    StartFolder start;
    SplitJob job;
    support::TempFolder elsewhere{L"別の場所"};
    const std::wstring ini = start / kSettingsFileName;
    // Three values begin with a number and go on with text that would add an argument if it were
    // copied: "1" with a folder for the size, "0 -u" for the seconds, "2" with a folder for the
    // buffer. The other values make the job startable and let it end without a click.
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"SrcFile", job.SourceFile()},
        {L"SavFolder", job.destination.Path()},
        {L"KndSize", L"1"},
        {L"DivSize", L"1 \"" + elsewhere.Path() + L"\""},
        {L"ChkDsp", L"0"},
        {L"ChkCls", L"1"},
        {L"ClsTime", L"0 -u"},
        {L"BufSize", L"2 \"" + elsewhere.Path() + L"\""},
    };
    for (const auto& [key, value] : values)
        WritePrivateProfileStringW(L"SysEnviron", key, value.c_str(), ini.c_str());
    // Started after the file is written, since the values are expected in the very first command
    // line.
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    const std::wstring line = program.CommandLine();
    EXPECT_TRUE(Contains(line, L" -s 1 "));
    // The neighbours are checked along with the values: with "-c 0" directly before "-t 2" and
    // "-p" directly after, there is no room for the "-u" or the folder that followed the numbers.
    EXPECT_TRUE(Contains(line, L" -c 0 -t 2 -p "));
    EXPECT_FALSE(Contains(line, elsewhere.Path()));
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.PressStart();
    // "自動終了" with a successful run ends the program.
    EXPECT_EQ(program.Process().Wait(60000), 0u);
    EXPECT_TRUE(job.Split());
    EXPECT_TRUE(support::ListFolder(elsewhere.Path()).empty());
}

// How many pieces may be lost: one list in the split options group, off unless chosen, giving
// the runner -x and with it the recovery files.
TEST(MainDialog, RecoveryChoiceGivesTheRunnerItsCount) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    EXPECT_EQ(program.Selected(IDC_RECOVERY), 0);
    // One entry for no recovery and one for each count from 1 to kMostLostPieces, so the index of
    // an entry is also the number given to the runner.
    ASSERT_EQ(SendMessageW(program.Item(IDC_RECOVERY), CB_GETCOUNT, 0, 0), kMostLostPieces + 1);
    const auto itemText = [&](int index) {
        std::wstring text(64, L'\0');
        text.resize(static_cast<size_t>(SendMessageW(program.Item(IDC_RECOVERY), CB_GETLBTEXT, index,
                                                     reinterpret_cast<LPARAM>(text.data()))));
        return text;
    };
    EXPECT_EQ(itemText(0), L"修復なし");
    EXPECT_EQ(itemText(1), L"修復1個");
    EXPECT_EQ(itemText(kMostLostPieces), L"修復9個");
    // Inside the group, beside its check boxes and over none of them.
    RECT list{}, group{};
    GetWindowRect(program.Item(IDC_RECOVERY), &list);
    HWND frame = nullptr;
    // The group frame is looked up by its caption among the direct children, including the wide
    // spaces around the text. A changed caption leaves the frame null and stops the test at the
    // assertion.
    for (HWND child = GetWindow(program.Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (support::WindowText(child) == L"　分割オプション　") frame = child;
    }
    ASSERT_TRUE(frame);
    GetWindowRect(frame, &group);
    EXPECT_TRUE(list.left > group.left && list.right < group.right && list.top > group.top && list.top < group.bottom);
    for (int id : {IDC_RESTORE_TOOL, IDC_VERIFY, IDC_COPY_SMALL}) {
        RECT box{}, overlap{};
        GetWindowRect(program.Item(id), &box);
        // IntersectRect returns zero when two rectangles share no area, so a true result would
        // mean that the list covers part of a check box.
        EXPECT_FALSE(IntersectRect(&overlap, &box, &list)) << id;
    }

    job.ChooseIn(program);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -x "));
    program.Select(IDC_RECOVERY, 3);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -x 3 \""));
    // Index 0 leaves the switch out entirely and does not send "-x 0".
    program.Select(IDC_RECOVERY, 0);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -x "));
    program.Select(IDC_RECOVERY, 1);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -x 1 \""));
    program.PressStart();
    ASSERT_TRUE(program.WaitHidden());
    ASSERT_TRUE(program.WaitShown());
    ASSERT_TRUE(job.Split());
    // A count of 1 leaves an index file and one recovery volume; "vol0+1" in the name means one
    // block beginning at block 0.
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".par2")));
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".vol0+1.par2")));

    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctRcv"), L"1");
    MainProgram again(start);
    ASSERT_TRUE(again.Window());
    EXPECT_EQ(again.Selected(IDC_RECOVERY), 1);
}

// Runs the whole way for each cipher choice: split with a password, look at the pieces, then
// restore with the tool the run itself wrote. The password has 13 characters, so the cut at 16
// leaves it alone, and it mixes wide, half-width and plain letters to test the text conversion as
// well.
TEST(MainDialog, EncryptedSplitRestoresWithItsPassword) {
    const std::wstring password = L"鍵ﾊﾟｽ word 16字";
    for (int cipher : {IDC_CIPHER_AUTO, IDC_CIPHER_BLOWFISH, IDC_CIPHER_CAMELLIA}) {
        StartFolder start;
        SplitJob job;
        MainProgram program(start);
        ASSERT_TRUE(program.Window());
        job.ChooseIn(program);
        program.Click(IDC_ENCRYPT);
        program.Click(cipher);
        program.Enter(IDC_PASSWORD, password);
        program.Enter(IDC_PASSWORD_CONFIRM, password);
        // The ids of the three cipher buttons have to follow one another, because the option
        // number is the distance from the first: automatic gives 0 and Camellia 2.
        ASSERT_TRUE(Contains(program.CommandLine(), L" -w " + std::to_wstring(cipher - IDC_CIPHER_AUTO) + L" "));
        program.PressStart();
        ASSERT_TRUE(program.WaitHidden());
        ASSERT_TRUE(program.WaitShown());
        ASSERT_TRUE(job.Split());
        ASSERT_TRUE(support::FileExists(job.destination / (job.name + L".pwd")));
        // No piece holds the plain data.
        const auto first = support::ReadBytes(job.destination / (job.name + L".001"));
        EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 4096),
                  std::vector<uint8_t>(job.data.begin(), job.data.begin() + 4096));

        // The restore tool the run wrote, given the password by a file, gives the bytes back.
        support::TempFolder keys(L"鍵");
        // The password file is written as ANSI text with a line end, so the password must exist in
        // the system code page; value() throws if the conversion gives nothing.
        const std::string line = WideToAnsi(password + L"\r\n").value();
        support::WriteBytes(keys / L"pass.txt", std::vector<uint8_t>(line.begin(), line.end()));
        // With the source gone, the bytes compared at the end can only come from the pieces.
        DeleteFileW(job.SourceFile().c_str());
        const support::TempFolder output(L"復元");
        EXPECT_EQ(support::RunProgram(job.destination / (job.name + L".exe"),
                                      L"-s -pf " + support::Quote(keys / L"pass.txt") + L" -o " +
                                          support::Quote(RemoveTrailingBackslash(output.Path())),
                                      job.destination.Path()),
                  1u);
        EXPECT_EQ(support::ReadBytes(output / job.name), job.data) << cipher;
    }
}

// Encryption asked for but the password cannot be handed over: nothing starts, rather than a
// run that writes the data in the clear.
TEST(MainDialog, EncryptionWithoutAHandOverStartsNothing) {
    StartFolder start;
    SplitJob job;
    // A folder already has the name of the hand-over file, so no file can be written there. This
    // forces the failure without touching any access rights.
    ASSERT_TRUE(CreateDirectoryW((start / kHandOverFileName).c_str(), nullptr));
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    program.Click(IDC_ENCRYPT);
    program.Enter(IDC_PASSWORD, L"pass");
    program.Enter(IDC_PASSWORD_CONFIRM, L"pass");
    // The two entries match, so the button is enabled in spite of the failed hand-over. The
    // refusal comes only at the press, and the missing "-w" is the only earlier sign.
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));
    program.PressStart();
    HWND box = program.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(MainProgram::BoxText(box), kHandOverFailed);
    MainProgram::Answer(box, IDOK);
    // Nothing signals that a start did not happen, so the test gives a wrong start a moment to
    // hide the dialog or write a file before it looks.
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(program.Window()));
    EXPECT_TRUE(support::ListFolder(job.destination.Path()).empty());
}

TEST(MainDialog, AutomaticCloseEndsTheProgramAfterASuccessfulRun) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    // The progress window is on, yet nobody presses its button: automatic close with 0 seconds has
    // to end the runner and then the dialog too.
    job.ChooseIn(program, true);
    program.Click(IDC_AUTO_CLOSE);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -d -c 0 -t 0 "));
    program.PressStart();
    EXPECT_EQ(program.Process().Wait(60000), 0u);
    EXPECT_TRUE(job.Split());
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ChkCls"), L"1");
}

TEST(MainDialog, AutomaticCloseKeepsTheProgramAfterAFailedRun) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    program.Click(IDC_AUTO_CLOSE);
    // The source goes away after the checks: the runner fails, the dialog comes back.
    DeleteFileW(job.SourceFile().c_str());
    program.PressStart();
    ASSERT_TRUE(program.WaitHidden());
    ASSERT_TRUE(program.WaitShown());
    // Automatic close is ticked, but it applies to a successful run only, so the process must
    // still be there. The message below shows that the dialog checks the source again when it
    // comes back.
    EXPECT_TRUE(program.Process().Running());
    EXPECT_EQ(program.Message(), L"作業元ファイルが存在しません");
}

// A destination that does not exist: a warning only, and the start asks to create it.
TEST(MainDialog, MissingDestination) {
    for (int answer : {IDNO, IDYES}) {
        StartFolder start;
        SplitJob job;
        MainProgram program(start);
        ASSERT_TRUE(program.Window());
        job.ChooseIn(program);
        // Two levels are missing, so a yes has to create the parent as well as the folder itself.
        const std::wstring missing = job.destination / L"新規\\下位";
        program.Enter(IDC_DESTINATION, missing);
        EXPECT_EQ(program.Message(), L"保存先が存在しません");
        EXPECT_EQ(program.MessageKind(), 2);
        // The message is of kind 2, the same as for a missing source, yet here it does not block
        // the start. The kind alone therefore does not tell whether a start is possible.
        EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
        program.PressStart();
        HWND box = program.WaitMessageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(MainProgram::BoxText(box), L"指定のフォルダを作成しますか？");
        // No is the default button, so pressing Enter without reading creates nothing.
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON);
        MainProgram::Answer(box, answer);
        if (answer == IDNO) {
            // Nothing saved, nothing created, nothing started.
            Sleep(300);
            EXPECT_TRUE(IsWindowVisible(program.Window()));
            EXPECT_FALSE(support::FileExists(missing));
            // The missing settings file shows the order of the steps: the question is asked before
            // the settings are saved, and a no leaves both the disk and the settings as they were.
            EXPECT_FALSE(support::FileExists(start / kSettingsFileName));
            EXPECT_TRUE(support::ListFolder(job.destination.Path()).empty());
        } else {
            ASSERT_TRUE(program.WaitHidden());
            ASSERT_TRUE(program.WaitShown());
            EXPECT_TRUE(IsFolder(missing));
            EXPECT_TRUE(support::FileExists(missing + L"\\" + job.name + L".003"));
            EXPECT_EQ(IniValue(start, L"SysEnviron", L"SavFolder"), missing);
            EXPECT_EQ(program.Message(), L"準備ＯＫ");
        }
    }
}

TEST(MainDialog, RunnerThatCannotBeFound) {
    // With false the start folder comes without the runner, so the dialog itself works normally
    // and the failure appears only when the runner is launched.
    StartFolder start(false);
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    program.PressStart();
    HWND box = program.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(support::WindowText(box), L"Error Message");
    // 2 is the Windows code for a file that was not found. Only the start of the text is compared,
    // because the rest may depend on the language of the system.
    EXPECT_EQ(MainProgram::BoxText(box).rfind(L"[Error:2] ", 0), 0u) << MainProgram::BoxText(box);
    MainProgram::Answer(box, IDOK);
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(program.Window()));
    EXPECT_TRUE(program.Process().Running());
    EXPECT_TRUE(support::ListFolder(job.destination.Path()).empty());
}

TEST(MainDialog, CommandLineLongerThanTheStartBufferIsRefused) {
    StartFolder start;
    support::TempFolder deep(L"深い");
    std::wstring folder = deep.Path();
    // Each round adds 201 characters, so about ten levels take the path past 2100. A single name
    // stays below the 255 characters a folder name may have, and the "\\?\" prefix lifts the usual
    // path limit that would stop CreateDirectoryW much earlier.
    while (folder.size() < 2100) {
        folder += std::wstring(200, L'長') + L"\\";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    const std::wstring source = folder + L"a.bin";
    support::WriteBytes(L"\\\\?\\" + source, support::PatternBytes(1000));
    support::TempFolder destination;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, source);
    program.Enter(IDC_DESTINATION, destination.Path());
    // The dialog accepts the long source, so the length is judged only when the start is pressed.
    // The assertion keeps the test from passing for another reason, such as a source that was not
    // found.
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.PressStart();
    HWND box = program.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(Contains(MainProgram::BoxText(box), L"実行コマンドが長すぎる")) << MainProgram::BoxText(box);
    MainProgram::Answer(box, IDOK);
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(program.Window()));
    EXPECT_TRUE(support::ListFolder(destination.Path()).empty());
}

// Through the test build (QuendraProbe.exe), whose volume switch names the destination's file system.
TEST(MainDialog, FatMessageThroughTheFileSystemSwitch) {
    SplitJob job;
    // The first two characters of the path are the drive letter and its colon, the form in which
    // the switch names a volume.
    const std::wstring drive = job.destination.Path().substr(0, 2);
    struct Case {
        std::wstring fileSystem;
        int preset;
        bool fatMessage;
    };
    // Presets 6 and 7 lie on either side of the limit, and only 7 is refused on FAT32. FAT16 gets
    // the same message, which still says FAT32. exFAT and NTFS take preset 7 and even the largest
    // one, 8106 MB.
    const Case cases[] = {
        {L"FAT32", 7, true}, {L"FAT32", 6, false}, {L"FAT16", 11, true}, {L"exFAT", 7, false}, {L"NTFS", 11, false}};
    for (const Case& c : cases) {
        // Set before the program is started, because a process receives its copy of the
        // environment at its start. The scope is one round, so each case has its own value.
        support::ScopedEnvironment seam(L"QUENDRA_TEST_VOLUME_FS", drive + L"=" + c.fileSystem);
        StartFolder start;
        // The test build takes the place and the name of the shipped program in the start folder;
        // FALSE allows an existing file to be overwritten. The harness can then start it in the
        // usual way.
        ASSERT_TRUE(CopyFileW((support::TestBuildFolder() + L"QuendraProbe.exe").c_str(),
                              (start / L"Quendra.exe").c_str(), FALSE));
        MainProgram program(start);
        ASSERT_TRUE(program.Window());
        program.Enter(IDC_SOURCE_PATH, job.SourceFile());
        program.Enter(IDC_DESTINATION, job.destination.Path());
        program.Select(IDC_PRESET_LIST, c.preset);
        const std::wstring message = program.Message();
        EXPECT_EQ(message == L"保存先のフォーマットが FAT32 のため、4096MB(4GB)より大きな分割サイズは指定できません",
                  c.fatMessage)
            << c.fileSystem << " " << c.preset << ": " << message;
        // Unlike a missing destination, this message does block the start.
        EXPECT_EQ(program.Enabled(IDC_START_SPLIT), !c.fatMessage) << c.fileSystem << " " << c.preset;
        const std::wstring disk = program.Text(IDC_DISK_INFO);
        // The tail to compare is the name plus two characters for the comma and the space, so the
        // disk line has to end with exactly the file system that was set.
        EXPECT_EQ(disk.substr(disk.size() - c.fileSystem.size() - 2), L", " + c.fileSystem) << disk;
    }
}

// Run by tests/support/with-fat-drive: the shipped Quendra.exe with its destination on a real FAT32
// volume (mounted with fusefat), which the real volume query tells by its boot sector.
TEST(FatDrive, FatMessageFromFourThousandNinetySevenMegabytes) {
    const std::wstring drive = support::Environment(L"QUENDRA_TEST_FAT_DRIVE");
    if (drive.empty()) GTEST_SKIP() << "no FAT volume (tests/support/with-fat-drive mounts one as root)";
    SplitJob job;
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    program.Enter(IDC_DESTINATION, drive + L"\\");
    program.Click(IDC_SIZE_CUSTOM);
    // The limit itself is allowed and one megabyte more is not. The presets jump over this edge,
    // so it takes the custom size to test it.
    for (const auto& [size, fatMessage] : {std::pair{L"4096", false}, std::pair{L"4097", true}}) {
        // Typed without leaving the field: both the message and the start button have to follow
        // each change of the text.
        program.Type(IDC_CUSTOM_SIZE, size);
        const std::wstring message = program.Message();
        EXPECT_EQ(message == L"保存先のフォーマットが FAT32 のため、4096MB(4GB)より大きな分割サイズは指定できません",
                  fatMessage)
            << size << ": " << message;
        EXPECT_EQ(program.Enabled(IDC_START_SPLIT), !fatMessage) << size;
    }
    const std::wstring disk = program.Text(IDC_DISK_INFO);
    EXPECT_TRUE(disk.ends_with(L", FAT32")) << disk;
}

}  // namespace
}  // namespace quendra::app

namespace quendra::app {
namespace {

// Run by the small-drive script: the destination is a small volume mounted on a folder, whose free
// space only this test changes.
TEST(MainDialog, FreeSpaceFollowsAFileWrittenOnTheDestination) {
    wchar_t mounted[MAX_PATH] = {};
    // The call returns 0 for a variable that is not set and for an empty one, so either of them
    // skips the test.
    if (!GetEnvironmentVariableW(L"QUENDRA_TEST_MOUNTED_FOLDER", mounted, MAX_PATH))
        GTEST_SKIP() << "no small volume (run through with-small-drive as root)";
    const std::wstring destination = mounted;
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    program.Enter(IDC_DESTINATION, destination);
    // Asks the volume anew on every call, so the same function gives the expected text before and
    // after the write. It ends before the file system's name, which is why it is compared as a
    // beginning only.
    auto spaceText = [&destination] {
        const auto [freeBytes, totalBytes] = support::FreeAndTotalBytes(destination);
        return L"ディスク情報：" + support::SizeTextByHand(freeBytes) + L" (" + support::SizeTextByHand(totalBytes) +
               L"), ";
    };
    const std::wstring before = program.Text(IDC_DISK_INFO);
    ASSERT_EQ(before.rfind(spaceText(), 0), 0u) << before;

    const std::wstring file = destination + L"書いた.bin";
    support::WriteBytes(file, support::PatternBytes(3 * kMB));
    // SHCNF_FLUSH makes the call wait until the notice has been delivered, so the wait that
    // follows is for the dialog's reaction and not for the shell.
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    std::wstring after;
    // The condition also stores the text it reads, so after the wait "after" holds the last one
    // seen, whether it changed or the second ran out.
    support::WaitUntil([&] { return (after = program.Text(IDC_DISK_INFO)) != before; }, 1000);
    if (after == before) {
        // The shell's notices stay inside the process under Wine: a device notice refreshes too.
        SendMessageW(program.Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        after = program.Text(IDC_DISK_INFO);
    }
    EXPECT_NE(after, before);
    // A changed text is not enough: the new numbers have to equal what the volume reports now,
    // with the file of 3 MB still on it.
    EXPECT_EQ(after.rfind(spaceText(), 0), 0u) << after;
    // Removed only after the last comparison, since deleting it changes the free space again.
    DeleteFileW(file.c_str());
}

}  // namespace
}  // namespace quendra::app

// The real Quendra.exe in a start folder of its own, beside copies of the runner and the restore
// tool, driven through its controls from this process: the controls' rules, without a split.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "main/dialog/tests/dialog_job.h"
#include "main/dialog/drop_edit.h"
#include "main/dialog/main_dialog.h"
#include "main/launch/runner_command.h"
#include "main/settings/app_settings.h"
#include "main/tests/main_harness.h"
#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/hand_over.h"
#include "shared/handle.h"
#include "shared/password_store.h"
#include "shared/path_text.h"

namespace quendra::app {
namespace {

using namespace dialog_test;


// The start folder holds no settings file yet, so the state checked here is made of the program's
// defaults, and the command line at the end has to agree with the controls checked before it.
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
    // Index 4 is the 1024 MB preset, which the command line below shows as -s 1024.
    EXPECT_EQ(program.Selected(IDC_PRESET_LIST), 4);
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE));
    EXPECT_FALSE(program.Enabled(IDC_CUSTOM_SIZE_SPIN));
    // These wait for something else: the password and cipher controls for encryption, the seconds
    // and the action after the run for the automatic close, the watch mode for a folder source and
    // the start button for a valid source.
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_CIPHER_AUTO, IDC_CIPHER_BLOWFISH, IDC_CIPHER_CAMELLIA,
                   IDC_CLOSE_SECONDS, IDC_CLOSE_SECONDS_SPIN, IDC_AFTER_RUN, IDC_WATCH_MODE, IDC_START_SPLIT})
        EXPECT_FALSE(program.Enabled(id)) << id;
    EXPECT_EQ(program.Message(), L"作業元が指定されていません");
    EXPECT_EQ(program.MessageKind(), 2);
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：");
    EXPECT_TRUE(program.Text(IDC_DISK_INFO).rfind(L"ディスク情報：", 0) == 0);
    // The disk's figures differ between machines, so the test only asks that something follows the
    // lead.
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
        // Hidden is not enough: a control that is hidden but enabled could still be reached by its
        // access key.
        EXPECT_FALSE(program.Visible(id)) << id;
        EXPECT_FALSE(program.Enabled(id)) << id;
    }
    // Switches whose boxes are off (-u, -c, -w) are missing from the line, and the automatic
    // buffer size appears as -t 0. The empty source still gives its pair of quotes, and the line
    // ends with a space.
    EXPECT_EQ(program.CommandLine(), L"\"" + start.Path() +
                                         L"QuendraRun.exe\" -s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l \"" +
                                         SpecialFolderPath(5) + L"\" \"\" ");
    EXPECT_EQ(GetPropW(program.Window(), L"Quendra"), reinterpret_cast<HANDLE>(1));

    // Closed by its title bar: nothing is written.
    program.Close();
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The missing file shows that closing does not save, unlike the exit button.
    EXPECT_FALSE(support::FileExists(start / kSettingsFileName));
}

// Follows the size from the controls into the command line, then through the settings file into a
// second run. The values set on the way stay in the dialog and are what the exit button saves.
TEST(MainDialog, PresetsAndTheCustomSize) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    ASSERT_EQ(SendMessageW(program.Item(IDC_PRESET_LIST), CB_GETCOUNT, 0, 0), 12);
    for (int i = 0; i < 12; ++i) {
        // CB_GETLBTEXT returns the length it copied, and the resize cuts the 64 character buffer
        // down to it.
        std::wstring text(64, L'\0');
        text.resize(static_cast<size_t>(
            SendMessageW(program.Item(IDC_PRESET_LIST), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        EXPECT_EQ(text, kSizePresets[static_cast<size_t>(i)].text);
        // The loop ends with index 11 selected; the 8106 below and the saved SctSize rely on that.
        program.Select(IDC_PRESET_LIST, i);
        EXPECT_TRUE(Contains(program.CommandLine(),
                             L" -s " + std::to_wstring(kSizePresets[static_cast<size_t>(i)].megabytes) + L" -b "))
            << i;
    }
    // The custom field takes over with its default of 256, while the list keeps its selection for
    // the way back.
    program.Click(IDC_SIZE_CUSTOM);
    EXPECT_FALSE(program.Enabled(IDC_PRESET_LIST));
    EXPECT_TRUE(program.Enabled(IDC_CUSTOM_SIZE));
    EXPECT_TRUE(program.Enabled(IDC_CUSTOM_SIZE_SPIN));
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 256 "));
    // The line follows the text as typed; leaving the field clamps it.
    program.Type(IDC_CUSTOM_SIZE, L"300");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 300 "));
    // Back to the preset: the size is that of index 11 again and no longer the typed 300.
    program.Click(IDC_SIZE_PRESET);
    EXPECT_TRUE(program.Enabled(IDC_PRESET_LIST));
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 8106 "));

    program.Select(IDC_PRIORITY, 4);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -p 4 "));
    // The box is on by default, so this click turns it off: -d goes, and ChkDsp is saved as 0.
    program.Click(IDC_SHOW_PROGRESS);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -d "));
    // The seconds and the action after the run become usable only now, and both go into the line
    // as -c and -t follow each other.
    program.Click(IDC_AUTO_CLOSE);
    EXPECT_TRUE(program.Enabled(IDC_CLOSE_SECONDS));
    EXPECT_TRUE(program.Enabled(IDC_AFTER_RUN));
    program.Type(IDC_CLOSE_SECONDS, L"15");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -c 15 -t 0 "));
    program.Select(IDC_AFTER_RUN, 3);

    // The exit button saves what the dialog shows.
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctSize"), L"11");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"KndSize"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"DivSize"), L"256");  // typed, but the field was never left
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctPty"), L"4");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctDwn"), L"3");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ChkDsp"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ChkCls"), L"1");
    // Typed without leaving the field, like the custom size, but the seconds are saved as typed.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ClsTime"), L"15");
    EXPECT_EQ(IniValue(start, L"AppEnviron", L"Title"), L"Quendra");

    // A restart shows them again.
    MainProgram again(start);
    // The second run uses the same start folder and so reads the file that the first one wrote.
    ASSERT_TRUE(again.Window());
    EXPECT_EQ(again.Selected(IDC_PRESET_LIST), 11);
    EXPECT_EQ(again.Selected(IDC_PRIORITY), 4);
    EXPECT_EQ(again.Selected(IDC_AFTER_RUN), 3);
    EXPECT_FALSE(again.Checked(IDC_SHOW_PROGRESS));
    EXPECT_EQ(again.Text(IDC_CLOSE_SECONDS), L"15");
}

// Enter leaves the field after typing and so triggers the clamping; Type does not. The arrows stop
// at the ends of their range and never wrap round.
TEST(MainDialog, UpDownRules) {
    StartFolder start;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Click(IDC_SIZE_CUSTOM);
    struct Leave {
        std::wstring typed, shown;
    };
    // An empty field counts as 0 and is raised to the minimum of 1 like a typed 0; 70000 is
    // lowered to the maximum of 65536.
    for (const Leave& c : {Leave{L"0", L"1"}, Leave{L"70000", L"65536"}, Leave{L"", L"1"}, Leave{L"123", L"123"}}) {
        program.Enter(IDC_CUSTOM_SIZE, c.typed);
        EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), c.shown) << c.typed;
    }
    program.Enter(IDC_CUSTOM_SIZE, L"65535");
    // The first step goes from 65535 to 65536, the second one finds the maximum and changes
    // nothing.
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"65536");
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"65536");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -s 65536 "));
    program.Enter(IDC_CUSTOM_SIZE, L"2");
    // From 2 the first step gives 1 and the second one stays there; this 1 is the DivSize saved at
    // the end.
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, false);
    program.Arrow(IDC_CUSTOM_SIZE_SPIN, false);
    EXPECT_EQ(program.Text(IDC_CUSTOM_SIZE), L"1");

    // The buffer size: 自動 is 0.
    program.Arrow(IDC_BUFFER_SIZE_SPIN, true);
    // The step up from the automatic setting has to read its text as 0 to arrive at 1.
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"1");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -t 1 "));
    program.Arrow(IDC_BUFFER_SIZE_SPIN, false);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -t 0 "));
    program.Arrow(IDC_BUFFER_SIZE_SPIN, false);
    // A step below 0 stays at the automatic setting instead of going round to 64.
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");
    program.Enter(IDC_BUFFER_SIZE, L"99");
    // 64 is the largest buffer size, for typed values as for the arrow below.
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"64");
    program.Arrow(IDC_BUFFER_SIZE_SPIN, true);
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"64");
    program.Enter(IDC_BUFFER_SIZE, L"abc");
    // Text that is no number counts as 0 and so falls back to the automatic setting.
    EXPECT_EQ(program.Text(IDC_BUFFER_SIZE), L"自動");

    // The seconds of 自動終了: 0 to 60.
    program.Click(IDC_AUTO_CLOSE);
    program.Type(IDC_CLOSE_SECONDS, L"59");
    // 59 goes to 60 with the first step and stays there with the second.
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, true);
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, true);
    EXPECT_EQ(program.Text(IDC_CLOSE_SECONDS), L"60");
    EXPECT_TRUE(Contains(program.CommandLine(), L" -c 60 "));
    program.Type(IDC_CLOSE_SECONDS, L"0");
    program.Arrow(IDC_CLOSE_SECONDS_SPIN, false);
    EXPECT_EQ(program.Text(IDC_CLOSE_SECONDS), L"0");

    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The file holds the number 0 and not the text shown in the field.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"BufSize"), L"0");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"DivSize"), L"1");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"ClsTime"), L"0");
}

// The one path field serves two stored paths, one for each source kind. Switching the kind swaps
// the text, the information shown beside it and the checks made on it, and both paths are saved
// whichever kind is chosen.
TEST(MainDialog, SourceKindsKeepTheirPaths) {
    StartFolder start;
    support::TempFolder data(L"データ");
    support::WriteBytes(data / L"一.bin", support::PatternBytes(kMB));
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, data / L"一.bin");
    EXPECT_EQ(program.Text(IDC_FILE_INFO), L"ファイル情報：1.00 MB ");
    program.Click(IDC_SOURCE_FOLDER);
    // No folder has been entered yet, so the field is empty, and the file's path must not be taken
    // for a folder.
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
    EXPECT_FALSE(program.Visible(IDC_FILE_INFO));
    EXPECT_TRUE(program.Visible(IDC_SUB_FOLDERS));
    EXPECT_EQ(program.Message(), L"作業元が指定されていません");
    program.Enter(IDC_SOURCE_PATH, data.Path() + L"無い");
    EXPECT_EQ(program.Message(), L"作業元フォルダが存在しません");
    // Entered without its trailing backslash; the command line below has to carry the folder with
    // one.
    program.Enter(IDC_SOURCE_PATH, RemoveTrailingBackslash(data.Path()));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");
    EXPECT_EQ(program.MessageKind(), 1);
    EXPECT_TRUE(program.Enabled(IDC_WATCH_MODE));
    // With the box checked, -u stands directly after the size.
    program.Click(IDC_SUB_FOLDERS);
    EXPECT_TRUE(Contains(program.CommandLine(), L"-s 1024 -u -b"));
    EXPECT_TRUE(Contains(program.CommandLine(), L"\"" + data.Path() + L"\" "));
    program.Click(IDC_SOURCE_FILE);
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), data / L"一.bin");
    // The box was not unchecked; -u goes because it belongs to a folder source.
    EXPECT_FALSE(Contains(program.CommandLine(), L" -u "));
    program.Click(IDC_SOURCE_FOLDER);
    // The path comes back as it was entered, still without the backslash that the command line
    // adds.
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), RemoveTrailingBackslash(data.Path()));
    program.Enter(IDC_SOURCE_PATH, data.Path());
    // Its own folder as the destination: no watching of the folder into itself.
    program.Click(IDC_SAME_FOLDER);
    EXPECT_FALSE(program.Enabled(IDC_WATCH_MODE));

    // A folder dropped on the source edit while the kind is file: the kind follows the drop.
    program.Click(IDC_SOURCE_FILE);
    // Puts the path into the field as a drop would; the message sent next tells the dialog about
    // it.
    program.Type(IDC_SOURCE_PATH, data.Path());
    // Sent and not posted, so the dialog has dealt with the drop before the next line looks at the
    // radio buttons.
    SendMessageW(program.Window(), kMsgPathDropped, IDC_SOURCE_PATH, 0);
    EXPECT_TRUE(program.Checked(IDC_SOURCE_FOLDER));
    EXPECT_FALSE(program.Checked(IDC_SOURCE_FILE));
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcKind"), L"1");
    // The file's path is saved too, although the folder kind is the one in use.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFile"), data / L"一.bin");
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFolder"), data.Path());
}

// Drives the system's browse dialogs from outside: open one, find its window, then cancel it or
// fill it in. A cancelled dialog has to leave the path alone, a confirmed one has to go through
// the same update as a typed path.
TEST(MainDialog, BrowseButtonsAndFocus) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    // Entering a path field selects all of it.
    program.Focus(IDC_SOURCE_PATH);
    // EM_GETSEL packs the start of the selection into the low word and its end into the high word;
    // 0 and the text's length mean that all of it is selected.
    const auto selection = static_cast<DWORD>(SendMessageW(program.Item(IDC_SOURCE_PATH), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), job.SourceFile().size());
    program.Focus(IDC_EXIT);

    // The destination's folder browser, cancelled: nothing changes.
    const std::wstring destination = program.Text(IDC_DESTINATION);
    // Posted, because the click opens a modal dialog: a sent click would return only after that
    // dialog had closed, and the test could never answer it.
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
    // If the box has an edit as its direct child, the edit gets the text; if there is no such box,
    // id 1152 is tried.
    if (HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr)) name = edit;
    if (!name) name = GetDlgItem(open, 1152);
    ASSERT_TRUE(name);
    const std::wstring chosen = job.source / L"別.bin";
    // Windows copies the text of WM_SETTEXT into the other process, so a pointer of this one may
    // be passed.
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
    // No folder had been entered before, so the field is still empty after the cancel.
    EXPECT_EQ(program.Text(IDC_SOURCE_PATH), L"");
}

// Starts from a job that cannot run for want of a destination; the one click on the same-folder
// box has to make it ready.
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
    // The destination controls are locked, as their text no longer counts.
    EXPECT_FALSE(program.Enabled(IDC_DESTINATION));
    EXPECT_FALSE(program.Enabled(IDC_DESTINATION_BROWSE));
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");
    // The source file's own folder stands in the destination's place, before the source file.
    EXPECT_TRUE(Contains(program.CommandLine(), L"\"" + job.source.Path() + L"\" \"" + job.SourceFile() + L"\" "));
}

// The start button works with encryption only when password and confirmation agree as they stand
// after leaving their fields. The hand-over file and the -w switch are tied to the same condition,
// so all three are checked together.
TEST(MainDialog, PasswordRule) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    // A complete job first, so that from here on only the password can hold back the start button.
    job.ChooseIn(program);
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.Click(IDC_ENCRYPT);
    for (int id : {IDC_PASSWORD, IDC_PASSWORD_CONFIRM, IDC_CIPHER_AUTO, IDC_CIPHER_CAMELLIA})
        EXPECT_TRUE(program.Enabled(id));
    for (int id : {IDC_RESTORE_TOOL, IDC_COPY_SMALL, IDC_START_SPLIT}) EXPECT_FALSE(program.Enabled(id)) << id;
    program.Enter(IDC_PASSWORD, L"秘密のパスワード");
    for (int id : {IDC_RESTORE_TOOL, IDC_COPY_SMALL, IDC_START_SPLIT}) EXPECT_FALSE(program.Enabled(id)) << id;
    // Same length as the password and different only in the last character, so comparing lengths
    // or beginnings would not be enough.
    program.Enter(IDC_PASSWORD_CONFIRM, L"秘密のパスワーー");
    EXPECT_FALSE(program.Enabled(IDC_START_SPLIT));
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));
    // As long as the two differ, no password is handed over.
    EXPECT_FALSE(support::FileExists(start / kHandOverFileName));
    program.Click(IDC_CIPHER_CAMELLIA);
    program.Enter(IDC_PASSWORD_CONFIRM, L"秘密のパスワード");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    // These two depend on encryption being on and not on the passwords, so they stay locked after
    // the match.
    EXPECT_FALSE(program.Enabled(IDC_RESTORE_TOOL));
    EXPECT_FALSE(program.Enabled(IDC_COPY_SMALL));
    // The Camellia choice appears as -w 2, behind the other switches and before the destination.
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -w 2 \""));
    // The file is there as soon as the two fields agree, before any split has been started.
    EXPECT_EQ(ReadPasswordHandOver(start.Path()), L"秘密のパスワード");
    const std::wstring handOver = support::ReadAnsiText(start / kHandOverFileName);
    EXPECT_GE(handOver.size(), 34u);
    // The first character that is no upper-case hex digit is the last but one: with the least size
    // of 34 that leaves 32 digits in front.
    EXPECT_EQ(handOver.find_first_not_of(L"0123456789ABCDEF"), handOver.size() - 2);
    // Turning encryption off unlocks both boxes again and takes -w out of the line.
    program.Click(IDC_ENCRYPT);
    EXPECT_TRUE(program.Enabled(IDC_RESTORE_TOOL));
    EXPECT_TRUE(program.Enabled(IDC_COPY_SMALL));
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));

    // More than 16 characters are cut when the field is left.
    program.Click(IDC_ENCRYPT);
    // 20 characters are cut to 16, so the 16 entered as confirmation match what is left.
    program.Enter(IDC_PASSWORD, L"12345678901234567890");
    program.Enter(IDC_PASSWORD_CONFIRM, L"1234567890123456");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    // The confirmation is cut in the same way: 17 characters become the same 16.
    program.Enter(IDC_PASSWORD_CONFIRM, L"12345678901234567");
    EXPECT_TRUE(program.Enabled(IDC_START_SPLIT));
    EXPECT_EQ(ReadPasswordHandOver(start.Path()), L"1234567890123456");
    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    const std::wstring stored = IniValue(start, L"SysEnviron", L"StrPwd");
    // The stored value has to be opened before it can be compared; the question mark stands in
    // when that fails and cannot equal the password.
    EXPECT_EQ(OpenProtectedPassword(stored).value_or(L"?"), L"1234567890123456");

    // After a restart the confirmation is empty again, so the start waits for it.
    MainProgram again(start);
    ASSERT_TRUE(again.Window());
    EXPECT_TRUE(again.Checked(IDC_ENCRYPT));
    EXPECT_FALSE(again.Enabled(IDC_START_SPLIT));
    // The password itself came back from the settings file, so repeating it here is enough to
    // start.
    again.Enter(IDC_PASSWORD_CONFIRM, L"1234567890123456");
    EXPECT_TRUE(again.Enabled(IDC_START_SPLIT));
}

}  // namespace
}  // namespace quendra::app

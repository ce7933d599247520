// The real Quendra.exe started in a folder of its own and driven through its controls: the split
// start through the runner beside it, what follows its end, and the destination's volume.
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

// The runner's progress window at its end wait, of the runner in the start folder.
HWND RunnerWindowAtItsEnd(const StartFolder& start, DWORD timeoutMs = 60000) {
    // The callback for EnumWindows must be a plain function pointer and so can capture nothing.
    // The path to look for and the window found travel through its LPARAM in this struct.
    struct Search {
        std::wstring program;
        HWND found;
    } search{start / L"QuendraRun.exe", nullptr};
    auto find = [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        HWND button = GetDlgItem(window, 1225);
        // Returning TRUE goes on to the next window. The runner is taken to be at its end wait
        // when control 1225 reads 閉じる(&C), and these cheap tests come before a process is opened.
        if (!IsWindowVisible(window) || !button || support::WindowText(button) != L"閉じる(&C)") return TRUE;
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        // Any window with such a button would pass so far, so the owner's program path is compared
        // as well, ignoring case. A runner started from another folder does not match. Limited
        // query rights are enough for reading the path.
        KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        wchar_t path[MAX_PATH * 4] = {};
        // Goes in as the capacity of the buffer, 260 * 4 = 1040 characters, and comes back as the
        // length of the path, so it is set anew for each window.
        DWORD length = MAX_PATH * 4;
        if (process && QueryFullProcessImageNameW(process.Get(), 0, path, &length) &&
            CompareStringOrdinal(path, -1, s->program.c_str(), -1, TRUE) == CSTR_EQUAL)
            s->found = window;
        return s->found ? FALSE : TRUE;
    };
    // Repeats the whole enumeration until the window turns up. On a timeout found is still null,
    // and that is what the caller gets and has to check.
    support::WaitUntil(
        [&] {
            EnumWindows(find, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

TEST(MainDialog, StartRunsTheRunnerAndComesBack) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program, true);
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.PressStart();
    // The dialog hides while the runner works and shows itself again when the runner has ended.
    // This pair of waits frames a run in several tests here.
    ASSERT_TRUE(program.WaitHidden());
    // The settings were saved before the runner started.
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SrcFile"), job.SourceFile());
    HWND runner = RunnerWindowAtItsEnd(start);
    ASSERT_TRUE(runner);
    // Let a position request or two reach the runner at its end wait.
    Sleep(700);
    // The place is read before the button is pressed, because the window is gone afterwards. It is
    // compared with the saved position at the end.
    RECT place{};
    GetWindowRect(runner, &place);
    // Imitates a click by sending the notification the button would send its parent. Window
    // handles are valid across processes, so this works from the test program.
    SendMessageW(runner, WM_COMMAND, MAKEWPARAM(1225, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(runner, 1225)));
    ASSERT_TRUE(program.WaitShown());
    EXPECT_TRUE(job.Split());
    EXPECT_EQ(support::ReadBytes(job.destination / (job.name + L".003")).size(), 100u);
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".exe")));
    EXPECT_EQ(program.Message(), L"準備ＯＫ");

    // The position the runner reported is what the next save keeps.
    program.Click(IDC_EXIT);
    // The settings file is read only after the process has ended, so that the save made on the way
    // out is complete.
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    // The position is stored as left and top with a comma between them: a window at 120 and 80
    // gives "120,80".
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"WinPos"),
              std::to_wstring(place.left) + L"," + std::to_wstring(place.top));
}

// Text values typed into the settings file by hand reach the runner only as the numbers they start
// with: a custom size followed by a quoted folder does not send the set there.
TEST(MainDialog, TextSettingsReachTheRunnerAsNumbers) {
    StartFolder start;
    SplitJob job;
    // The folder named inside the numeric settings. It must get into neither the command line nor
    // the run, so it has to be empty at the end.
    support::TempFolder elsewhere{L"別の場所"};
    const std::wstring ini = start / kSettingsFileName;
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
    // Written before the program starts, so the odd values come in through its normal reading of
    // the settings and not through its controls.
    for (const auto& [key, value] : values)
        WritePrivateProfileStringW(L"SysEnviron", key, value.c_str(), ini.c_str());
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    const std::wstring line = program.CommandLine();
    EXPECT_TRUE(Contains(line, L" -s 1 "));
    // ClsTime "0 -u" comes out as -c 0, and BufSize, a 2 followed by a quoted folder, as -t 2. Had
    // the text been passed on whole, -u would stand between the two and this string would not be
    // found.
    EXPECT_TRUE(Contains(line, L" -c 0 -t 2 -p "));
    EXPECT_FALSE(Contains(line, elsewhere.Path()));
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    program.PressStart();
    // "自動終了" with a successful run ends the program.
    EXPECT_EQ(program.Process().Wait(60000), 0u);
    EXPECT_TRUE(job.Split());
    // The command line text was checked above. This shows that the run itself wrote nothing to the
    // other folder.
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
    // One entry for each count from 1 to 9, and one more for no recovery, makes ten. An entry's
    // index is therefore also its count.
    ASSERT_EQ(SendMessageW(program.Item(IDC_RECOVERY), CB_GETCOUNT, 0, 0), kMostLostPieces + 1);
    const auto itemText = [&](int index) {
        // CB_GETLBTEXT returns the length without the terminating null, and the resize trims the
        // 64 characters to it. The system carries this message's text across the process boundary,
        // so a buffer of the test program can be used.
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
    // The group frame is found by its caption among the direct children. The caption begins and
    // ends with a full-width space, which has to match too.
    for (HWND child = GetWindow(program.Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (support::WindowText(child) == L"　分割オプション　") frame = child;
    }
    ASSERT_TRUE(frame);
    GetWindowRect(frame, &group);
    EXPECT_TRUE(list.left > group.left && list.right < group.right && list.top > group.top && list.top < group.bottom);
    for (int id : {IDC_RESTORE_TOOL, IDC_VERIFY, IDC_COPY_SMALL}) {
        RECT box{}, overlap{};
        GetWindowRect(program.Item(id), &box);
        // IntersectRect returns FALSE when two rectangles share no area, so boxes that merely
        // touch the list pass. Both come from GetWindowRect and are in screen coordinates.
        EXPECT_FALSE(IntersectRect(&overlap, &box, &list)) << id;
    }

    job.ChooseIn(program);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -x "));
    program.Select(IDC_RECOVERY, 3);
    // The count goes behind the other switches and directly before the first quoted path. The
    // string includes that opening quote, so it fixes the place of -x as well as its number.
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -x 3 \""));
    // Going back to the first entry must take the switch away altogether rather than pass -x 0.
    program.Select(IDC_RECOVERY, 0);
    EXPECT_FALSE(Contains(program.CommandLine(), L" -x "));
    program.Select(IDC_RECOVERY, 1);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -k -l -x 1 \""));
    program.PressStart();
    ASSERT_TRUE(program.WaitHidden());
    ASSERT_TRUE(program.WaitShown());
    ASSERT_TRUE(job.Split());
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".par2")));
    // PAR2 volume names carry the first recovery block and the number of blocks: vol0+1 starts at
    // block 0 and holds one, which fits the choice of 1.
    EXPECT_TRUE(support::FileExists(job.destination / (job.name + L".vol0+1.par2")));

    program.Click(IDC_EXIT);
    EXPECT_EQ(program.Process().Wait(20000), 0u);
    EXPECT_EQ(IniValue(start, L"SysEnviron", L"SctRcv"), L"1");
    // A second program in the same start folder reads what the first one saved, so the choice is
    // tested through the settings file and back to the list.
    MainProgram again(start);
    ASSERT_TRUE(again.Window());
    EXPECT_EQ(again.Selected(IDC_RECOVERY), 1);
}

TEST(MainDialog, EncryptedSplitRestoresWithItsPassword) {
    // Mixes kanji, half-width katakana, ASCII and spaces, so the password has to survive both the
    // way to the runner and the conversion to ANSI bytes for the restore tool.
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
        // The number after -w is the radio button's distance from IDC_CIPHER_AUTO, so the
        // automatic choice gives 0. This relies on the ids of the ciphers following the runner's
        // numbering; renumbering them would break it.
        ASSERT_TRUE(Contains(program.CommandLine(), L" -w " + std::to_wstring(cipher - IDC_CIPHER_AUTO) + L" "));
        program.PressStart();
        ASSERT_TRUE(program.WaitHidden());
        ASSERT_TRUE(program.WaitShown());
        ASSERT_TRUE(job.Split());
        ASSERT_TRUE(support::FileExists(job.destination / (job.name + L".pwd")));
        // No piece holds the plain data.
        const auto first = support::ReadBytes(job.destination / (job.name + L".001"));
        // The first 4096 bytes of the first piece are set against the start of the source. Equal
        // bytes would mean that the data was written unencrypted.
        EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 4096),
                  std::vector<uint8_t>(job.data.begin(), job.data.begin() + 4096));

        // The restore tool the run wrote, given the password by a file, gives the bytes back.
        support::TempFolder keys(L"鍵");
        // The restore tool takes its password from this file, written as ANSI bytes with a line
        // end after it.
        const std::string line = WideToAnsi(password + L"\r\n").value();
        support::WriteBytes(keys / L"pass.txt", std::vector<uint8_t>(line.begin(), line.end()));
        // With the source deleted, the restored bytes can only come from the pieces.
        DeleteFileW(job.SourceFile().c_str());
        const support::TempFolder output(L"復元");
        // The trailing backslash is removed because one directly before a closing quote is
        // commonly read as an escaped quote: in "C:\out\" the argument would not end there. The
        // exit code expected here is 1, not 0, and the comparison below then proves the content.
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
    // A folder takes the name of the hand-over file, so no file of that name can be created and
    // the hand-over has to fail.
    ASSERT_TRUE(CreateDirectoryW((start / kHandOverFileName).c_str(), nullptr));
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    program.Click(IDC_ENCRYPT);
    program.Enter(IDC_PASSWORD, L"pass");
    program.Enter(IDC_PASSWORD_CONFIRM, L"pass");
    ASSERT_TRUE(program.Enabled(IDC_START_SPLIT));
    // The start button is enabled although the command line has no -w, so the refusal has to come
    // from the start itself.
    EXPECT_FALSE(Contains(program.CommandLine(), L" -w "));
    program.PressStart();
    HWND box = program.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(MainProgram::BoxText(box), kHandOverFailed);
    MainProgram::Answer(box, IDOK);
    // Nothing signals that a start did not happen. The pause gives a wrongly started runner time
    // to hide the dialog or write a piece before the checks.
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(program.Window()));
    EXPECT_TRUE(support::ListFolder(job.destination.Path()).empty());
}

TEST(MainDialog, AutomaticCloseEndsTheProgramAfterASuccessfulRun) {
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program, true);
    program.Click(IDC_AUTO_CLOSE);
    EXPECT_TRUE(Contains(program.CommandLine(), L" -d -c 0 -t 0 "));
    program.PressStart();
    // There is no waiting for the window to come back here: success is the process ending by
    // itself with code 0.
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
    // The button still works from the checks made while the source existed, so the failure happens
    // in the runner and not in the dialog.
    program.PressStart();
    ASSERT_TRUE(program.WaitHidden());
    ASSERT_TRUE(program.WaitShown());
    // Automatic close is switched on, yet the program must stay after a failure so that the user
    // can see the message. The text was computed afresh on return, since it now names the absent
    // source.
    EXPECT_TRUE(program.Process().Running());
    EXPECT_EQ(program.Message(), L"作業元ファイルが存在しません");
}

// A destination that does not exist: a warning only, and the start asks to create it.
TEST(MainDialog, MissingDestination) {
    // Each answer gets a start folder, job and program of its own, so the No pass cannot leave a
    // folder or settings file that would hide a fault in the Yes pass.
    for (int answer : {IDNO, IDYES}) {
        StartFolder start;
        SplitJob job;
        MainProgram program(start);
        ASSERT_TRUE(program.Window());
        job.ChooseIn(program);
        // Two levels are absent, 新規 and 下位 within it, so creating the folder has to include its
        // parent.
        const std::wstring missing = job.destination / L"新規\\下位";
        program.Enter(IDC_DESTINATION, missing);
        EXPECT_EQ(program.Message(), L"保存先が存在しません");
        // Kind 2 does not by itself block the start: the message is of that kind while the button
        // stays enabled.
        EXPECT_EQ(program.MessageKind(), 2);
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
            // No settings file after a No means the question is asked before the settings are
            // saved, not after. Saving earlier would break this.
            EXPECT_FALSE(support::FileExists(start / kSettingsFileName));
            EXPECT_TRUE(support::ListFolder(job.destination.Path()).empty());
        } else {
            ASSERT_TRUE(program.WaitHidden());
            ASSERT_TRUE(program.WaitShown());
            EXPECT_TRUE(IsFolder(missing));
            EXPECT_TRUE(support::FileExists(missing + L"\\" + job.name + L".003"));
            EXPECT_EQ(IniValue(start, L"SysEnviron", L"SavFolder"), missing);
            // The warning has given way to the ready message, so the destination was checked again
            // after the run, now that it exists.
            EXPECT_EQ(program.Message(), L"準備ＯＫ");
        }
    }
}

TEST(MainDialog, RunnerThatCannotBeFound) {
    // The argument false sets this start folder apart from those of the other tests: here there is
    // no runner beside the program to start.
    StartFolder start(false);
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    job.ChooseIn(program);
    program.PressStart();
    HWND box = program.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(support::WindowText(box), L"Error Message");
    // Error 2 is the Windows code for a file that was not found. A reverse search from position 0
    // can match only at the very start, so this tests a prefix and leaves the wording after the
    // number open.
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
    // Each round adds 201 characters, so a folder of 50 characters takes eleven rounds: 50 + 11 *
    // 201 = 2261. A single name of 200 stays below the limit of 255 for one path component.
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
    // The length does not disable the button. The command line is refused only once the start is
    // pressed.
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
    // The first two characters are the drive: C:\Temp\x gives C:, and the switch then reads
    // C:=FAT32.
    const std::wstring drive = job.destination.Path().substr(0, 2);
    struct Case {
        std::wstring fileSystem;
        int preset;
        bool fatMessage;
    };
    // Presets 6 and 7 on FAT32 enclose the limit from both sides, and preset 7 on exFAT shows that
    // the file system decides and not the size alone. FAT16 counts as FAT as well.
    const Case cases[] = {
        {L"FAT32", 7, true}, {L"FAT32", 6, false}, {L"FAT16", 11, true}, {L"exFAT", 7, false}, {L"NTFS", 11, false}};
    for (const Case& c : cases) {
        // Set before the program starts, because a process takes a copy of its parent's
        // environment at its start. The object lives for one round, so each case has its own
        // value.
        support::ScopedEnvironment seam(L"QUENDRA_TEST_VOLUME_FS", drive + L"=" + c.fileSystem);
        StartFolder start;
        // The test build is put in under the name Quendra.exe, which is what MainProgram starts.
        // FALSE allows it to replace a file already there.
        ASSERT_TRUE(CopyFileW((support::TestBuildFolder() + L"QuendraProbe.exe").c_str(),
                              (start / L"Quendra.exe").c_str(), FALSE));
        MainProgram program(start);
        ASSERT_TRUE(program.Window());
        program.Enter(IDC_SOURCE_PATH, job.SourceFile());
        program.Enter(IDC_DESTINATION, job.destination.Path());
        program.Select(IDC_PRESET_LIST, c.preset);
        const std::wstring message = program.Message();
        // Compared as a whole text, and the wording says FAT32 for the FAT16 case too.
        EXPECT_EQ(message == L"保存先のフォーマットが FAT32 のため、4096MB(4GB)より大きな分割サイズは指定できません",
                  c.fatMessage)
            << c.fileSystem << " " << c.preset << ": " << message;
        EXPECT_EQ(program.Enabled(IDC_START_SPLIT), !c.fatMessage) << c.fileSystem << " " << c.preset;
        const std::wstring disk = program.Text(IDC_DISK_INFO);
        // The line ends with a comma, a space and the file system's name. For FAT32 that is the
        // last 5 + 2 = 7 characters.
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
    // The variable holds the drive without a backslash, so one is added to name its root folder.
    program.Enter(IDC_DESTINATION, drive + L"\\");
    program.Click(IDC_SIZE_CUSTOM);
    // The limit itself is allowed: 4096 passes and 4097, one megabyte more, is refused and
    // disables the start.
    for (const auto& [size, fatMessage] : {std::pair{L"4096", false}, std::pair{L"4097", true}}) {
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

using namespace dialog_test;

// Run by the small-drive script: the destination is a small volume mounted on a folder, whose free
// space only this test changes.
TEST(MainDialog, FreeSpaceFollowsAFileWrittenOnTheDestination) {
    wchar_t mounted[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"QUENDRA_TEST_MOUNTED_FOLDER", mounted, MAX_PATH))
        GTEST_SKIP() << "no small volume (run through with-small-drive as root)";
    const std::wstring destination = mounted;
    StartFolder start;
    SplitJob job;
    MainProgram program(start);
    ASSERT_TRUE(program.Window());
    program.Enter(IDC_SOURCE_PATH, job.SourceFile());
    program.Enter(IDC_DESTINATION, destination);
    // Builds the expected start of the line from the volume's figures at the time of the call. The
    // label is written out here instead of taken from the program's constant, so a change to that
    // constant would be noticed.
    auto spaceText = [&destination] {
        const auto [freeBytes, totalBytes] = support::FreeAndTotalBytes(destination);
        return L"ディスク情報：" + support::SizeTextByHand(freeBytes) + L" (" + support::SizeTextByHand(totalBytes) +
               L"), ";
    };
    const std::wstring before = program.Text(IDC_DISK_INFO);
    ASSERT_EQ(before.rfind(spaceText(), 0), 0u) << before;

    const std::wstring file = destination + L"書いた.bin";
    support::WriteBytes(file, support::PatternBytes(3 * kMB));
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
    std::wstring after;
    // The lambda stores each reading in after, so on a timeout the last text is still at hand for
    // the comparison below.
    support::WaitUntil([&] { return (after = program.Text(IDC_DISK_INFO)) != before; }, 1000);
    if (after == before) {
        // The shell's notices stay inside the process under Wine: a device notice refreshes too.
        SendMessageW(program.Window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        // SendMessageW returns once the dialog has handled the notice, so the text can be read at
        // once with no further wait.
        after = program.Text(IDC_DISK_INFO);
    }
    EXPECT_NE(after, before);
    // spaceText asks the volume again and so describes it with the file on it. A text that changed
    // to a wrong figure would pass the check above but not this one.
    EXPECT_EQ(after.rfind(spaceText(), 0), 0u) << after;
    // Gives the space back, so that the small volume is not left fuller for whatever uses it next.
    DeleteFileW(file.c_str());
}

}  // namespace
}  // namespace quendra::app

// The runner's command line for a table of settings.
#include <gtest/gtest.h>

#include "main/launch/runner_command.h"

namespace quendra::app {
namespace {

AppSettings Typical() {
    AppSettings settings;
    settings.srcFile = L"C:\\Data\\movie.mp4";
    settings.savFolder = L"D:\\Backup\\";
    return settings;
}

CommandInputs Inputs(const std::wstring& customSize = L"256", bool handedOver = false) {
    return CommandInputs{L"C:\\Tools\\", customSize, handedOver};
}

TEST(RunnerCommandLine, TypicalLineCharacterForCharacter) {
    EXPECT_EQ(BuildRunnerCommandLine(Typical(), Inputs()),
              L"\"C:\\Tools\\QuendraRun.exe\" -s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l \"D:\\Backup\\\" "
              L"\"C:\\Data\\movie.mp4\" ");
}

struct OptionCase {
    const char* name;
    void (*change)(AppSettings&);
    std::wstring customSize;
    bool handedOver;
    std::wstring options;
};

TEST(RunnerCommandLine, OptionsFollowTheSettings) {
    const OptionCase cases[] = {
        {"defaults", [](AppSettings&) {}, L"256", false, L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"folder with sub-folders",
         [](AppSettings& s) {
             s.srcKind = 1;
             s.flgUnder = true;
         },
         L"256", false, L"-s 1024 -u -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"sub-folders need the folder kind", [](AppSettings& s) { s.flgUnder = true; }, L"256", false,
         L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"custom size as typed, not DivSize",
         [](AppSettings& s) {
             s.kndSize = 1;
             s.divSize = L"999";
         },
         L"300", false, L"-s 300 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"DVD preset", [](AppSettings& s) { s.sctSize = 10; }, L"256", false,
         L"-s 4482 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"preset beyond the list", [](AppSettings& s) { s.sctSize = 12; }, L"256", false,
         L"-s 0 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"lowest priority", [](AppSettings& s) { s.sctPty = 0; }, L"256", false,
         L"-s 1024 -b -v -o -e -q -d -t 0 -p 0 -k -l "},
        {"highest priority and a buffer",
         [](AppSettings& s) {
             s.sctPty = 4;
             s.bufSize = L"16";
         },
         L"256", false, L"-s 1024 -b -v -o -e -q -d -t 16 -p 4 -k -l "},
        {"no progress display", [](AppSettings& s) { s.chkDsp = false; }, L"256", false,
         L"-s 1024 -b -v -o -e -q -t 0 -p 2 -k -l "},
        {"automatic close after 15 seconds",
         [](AppSettings& s) {
             s.chkCls = true;
             s.clsTime = L"15";
         },
         L"256", false, L"-s 1024 -b -v -o -e -q -d -c 15 -t 0 -p 2 -k -l "},
        {"every flag off",
         [](AppSettings& s) {
             s.chkBat = s.chkVfy = s.chkSrc = s.chkEst = s.chkSam = s.chkDsp = s.chkSum = s.chkLog = false;
         },
         L"256", false, L"-s 1024 -t 0 -p 2 "},
        {"password handed over, Camellia",
         [](AppSettings& s) {
             s.chkPwd = true;
             s.kndPwd = 2;
         },
         L"256", true, L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l -w 2 "},
        {"encryption on but nothing handed over", [](AppSettings& s) { s.chkPwd = true; }, L"256", false,
         L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l "},
        {"recovery for one lost piece", [](AppSettings& s) { s.sctRcv = 1; }, L"256", false,
         L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l -x 1 "},
        {"recovery for three, after the cipher",
         [](AppSettings& s) {
             s.chkPwd = true;
             s.kndPwd = 1;
             s.sctRcv = 3;
         },
         L"256", true, L"-s 1024 -b -v -o -e -q -d -t 0 -p 2 -k -l -w 1 -x 3 "},
    };
    for (const OptionCase& c : cases) {
        AppSettings settings = Typical();
        c.change(settings);
        EXPECT_EQ(BuildRunnerOptions(settings, Inputs(c.customSize, c.handedOver), false), c.options) << c.name;
    }
}

// Text settings (typed into the file by hand) go in as the numbers they start with: nothing else of
// them can reach the command line, whatever the dialog's check made of them.
TEST(RunnerCommandLine, TextSettingsGoInAsNumbers) {
    struct Case {
        std::wstring customSize, closeSeconds, bufferSize, options;
    };
    const Case cases[] = {
        {L"1 \"Z:\\elsewhere\\\"", L"15", L"0", L"-s 1 -c 15 -t 0 "},
        {L"  300MB", L"5 -u", L"8 \"x\"", L"-s 300 -c 5 -t 8 "},
        {L"abc", L"", L"-w 1", L"-s 0 -c 0 -t 0 "},
        {L"+20", L"-1", L"64", L"-s 20 -c -1 -t 64 "},
    };
    for (const Case& c : cases) {
        AppSettings settings = Typical();
        settings.kndSize = 1;
        settings.chkCls = true;
        settings.clsTime = c.closeSeconds;
        settings.bufSize = c.bufferSize;
        settings.chkBat = settings.chkVfy = settings.chkSrc = settings.chkEst = settings.chkSam = false;
        settings.chkDsp = settings.chkSum = settings.chkLog = false;
        EXPECT_EQ(BuildRunnerOptions(settings, Inputs(c.customSize), true), c.options + L"-p 2 ") << c.customSize;
    }
}

TEST(RunnerCommandLine, WatchRunsHaveNoSubFoldersAndGiveThePosition) {
    AppSettings settings = Typical();
    settings.srcKind = 1;
    settings.flgUnder = true;
    settings.runnerLeft = 120;
    settings.runnerTop = -5;
    EXPECT_EQ(BuildRunnerOptions(settings, Inputs(), true), L"-s 1024 -b -v -o -e -q -dp 120,-5 -t 0 -p 2 -k -l ");
    settings.chkDsp = false;
    EXPECT_EQ(BuildRunnerOptions(settings, Inputs(), true), L"-s 1024 -b -v -o -e -q -t 0 -p 2 -k -l ");
}

TEST(RunnerCommandLine, SourceAndDestinationItems) {
    struct Case {
        int32_t kind;
        bool same;
        std::wstring file, folder, saved, source, destination;
    };
    const Case cases[] = {
        {1, false, L"", L"C:\\Src", L"D:\\Out", L"C:\\Src\\", L"D:\\Out\\"},
        {1, false, L"", L"C:\\Src\\", L"D:\\Out\\", L"C:\\Src\\", L"D:\\Out\\"},
        {0, true, L"C:\\Data\\a.bin", L"", L"D:\\Out\\", L"C:\\Data\\a.bin", L"C:\\Data\\"},
        {1, true, L"", L"C:\\Src", L"D:\\Out\\", L"C:\\Src\\", L"C:\\Src\\"},
        {0, true, L"a.bin", L"", L"", L"a.bin", L"a.bin\\"},
        {0, true, L"C:\\a.bin", L"", L"", L"C:\\a.bin", L"C:\\"},
        {0, false, L"", L"", L"", L"", L""},
        {0, false, L"\\\\server\\share\\日本 語.avi", L"", L"\\\\server\\share\\出力",
         L"\\\\server\\share\\日本 語.avi", L"\\\\server\\share\\出力\\"},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.srcKind = c.kind;
        settings.flgSame = c.same;
        settings.srcFile = c.file;
        settings.srcFolder = c.folder;
        settings.savFolder = c.saved;
        EXPECT_EQ(SourcePath(settings), c.source) << c.file << c.folder;
        EXPECT_EQ(DestinationFolder(settings), c.destination) << c.file << c.folder;
    }
}

TEST(RunnerCommandLine, PasswordGoesOverOnlyWhenConfirmed) {
    AppSettings settings;
    settings.strPwd = L"秘密pass";
    EXPECT_FALSE(PasswordToHandOver(settings, L"秘密pass"));
    settings.chkPwd = true;
    EXPECT_TRUE(PasswordToHandOver(settings, L"秘密pass"));
    EXPECT_FALSE(PasswordToHandOver(settings, L"秘密Pass"));
    EXPECT_FALSE(PasswordToHandOver(settings, L""));
    settings.strPwd.clear();
    EXPECT_FALSE(PasswordToHandOver(settings, L""));
}

TEST(RunnerCommandLine, PresetsInListOrder) {
    ASSERT_EQ(kSizePresets.size(), 12u);
    EXPECT_STREQ(kSizePresets[4].text, L"1024MB (1GB)");
    EXPECT_EQ(PresetMegabytes(0), 1);
    EXPECT_EQ(PresetMegabytes(8), 650);
    EXPECT_EQ(PresetMegabytes(11), 8106);
    EXPECT_EQ(PresetMegabytes(-1), 0);
}

}  // namespace
}  // namespace quendra::app

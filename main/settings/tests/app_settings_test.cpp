// The settings file written and read back through the profile functions, files of older
// releases, passwords of other users and computers, and malformed values.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h: the lean build leaves the protection functions out of it.
#include <wincrypt.h>

#include <dpapi.h>

#include <cwchar>

#include "main/settings/app_settings.h"
#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/password_store.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra::app {
namespace {

namespace support = quendra::test;

const ProgramIdentity kIdentity{L"Quendra", L"2.2.3.10", L"Quendra Project"};

// Checks the little-endian byte order mark FF FE and hands back what follows it as wide text. Any
// other start gives the marker text, so a test can tell an ANSI file from a UTF-16 one without an
// exception. A file holding nothing but the mark gives empty text.
std::wstring FileText(const std::wstring& path) {
    const auto bytes = support::ReadBytes(path);
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) return L"(not UTF-16)";
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// Writes no byte order mark, which makes the profile functions treat the file as ANSI, as they
// would a file left by an older release.
void WriteAnsiFile(const std::wstring& path, const std::wstring& text) {
    const std::string bytes = WideToAnsi(text).value();
    support::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A missing key and a key without a value both come back as empty text, because the fallback
// passed is empty. A test that needs the key to be there has to check for that itself.
std::wstring ProfileValue(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    wchar_t value[4096] = {};
    GetPrivateProfileStringW(section, key, L"", value, 4096, path.c_str());
    return value;
}

// The loader gets settings already filled with defaults, so what is checked is that a file that is
// not there leaves them as they were.
TEST(AppSettings, MissingFileGivesTheDefaults) {
    support::TempFolder folder;
    AppSettings settings = DefaultSettings();
    LoadSettings(folder / kSettingsFileName, settings);
    const AppSettings fresh;
    EXPECT_EQ(settings.savFolder, SpecialFolderPath(5));
    // If the folder lookup gave empty text, both sides of the comparison above would be empty and
    // it would still hold, so this is checked separately.
    EXPECT_FALSE(settings.savFolder.empty());
    EXPECT_EQ(settings.srcKind, 0);
    EXPECT_EQ(settings.sctSize, 4);
    EXPECT_EQ(settings.divSize, L"256");
    EXPECT_EQ(settings.runnerLeft, -999);
    EXPECT_EQ(settings.runnerTop, -999);
    EXPECT_EQ(settings.listColumn, fresh.listColumn);
    EXPECT_EQ(settings.maxRun, 2);
    EXPECT_EQ(settings.ended, 1);
    // Reading must not create the file; it comes into being with the first SaveSettings.
    EXPECT_FALSE(support::FileExists(folder / kSettingsFileName));
}

// The numbers and switches set here all differ from the defaults listed in SectionsAndKeysInOrder.
// A key that is written but not read, or read but not written, therefore fails its comparison
// instead of matching by chance.
TEST(AppSettings, WrittenAndReadBack) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    AppSettings saved = DefaultSettings();
    saved.srcFile = L"C:\\映像\\動画 サンプル.avi";
    saved.srcFolder = L"Z:\\tmp\\Ελληνικά 😀 한국어\\";  // outside code page 932
    saved.savFolder = L"D:\\保存先\\ĀĒĪ\\";
    saved.srcKind = 1;
    saved.flgUnder = saved.flgSame = true;
    saved.kndSize = 1;
    saved.sctSize = 10;
    saved.divSize = L"300";
    saved.chkBat = saved.chkVfy = false;
    saved.chkCls = true;
    saved.clsTime = L"15";
    saved.sctPty = 4;
    saved.sctDwn = 3;
    saved.bufSize = L"32";
    saved.chkPwd = true;
    saved.strPwd = L"秘密のpass1234!!";
    saved.runnerLeft = 321;
    // A window above the primary screen has a negative top, so the sign must survive the trip
    // through the WinPos text.
    saved.runnerTop = -7;
    saved.kndPwd = 2;
    saved.sctRcv = 2;
    saved.maxRun = 7;
    saved.timer = 9;
    saved.skipError = 1;
    saved.ended = 0;
    saved.movePath = L"Z:\\移動 先\\Ω\\";
    saved.listColumn = {10, 20, 30, 40, 50};
    SaveSettings(path, saved, kIdentity);

    // Starts from a plain object, not a copy of the saved one, so whatever matches below and
    // differs from the defaults was read from the file.
    AppSettings loaded;
    LoadSettings(path, loaded);
    EXPECT_EQ(loaded.srcFile, saved.srcFile);
    EXPECT_EQ(loaded.srcFolder, saved.srcFolder);
    EXPECT_EQ(loaded.savFolder, saved.savFolder);
    EXPECT_EQ(loaded.srcKind, 1);
    EXPECT_TRUE(loaded.flgUnder && loaded.flgSame);
    EXPECT_EQ(loaded.kndSize, 1);
    EXPECT_EQ(loaded.sctSize, 10);
    EXPECT_EQ(loaded.divSize, L"300");
    EXPECT_FALSE(loaded.chkBat || loaded.chkVfy);
    EXPECT_TRUE(loaded.chkSrc && loaded.chkCls && loaded.chkPwd);
    EXPECT_EQ(loaded.clsTime, L"15");
    EXPECT_EQ(loaded.sctPty, 4);
    EXPECT_EQ(loaded.sctDwn, 3);
    EXPECT_EQ(loaded.bufSize, L"32");
    EXPECT_EQ(loaded.strPwd, saved.strPwd);
    EXPECT_EQ(loaded.runnerLeft, 321);
    EXPECT_EQ(loaded.runnerTop, -7);
    EXPECT_EQ(loaded.kndPwd, 2);
    EXPECT_EQ(loaded.sctRcv, 2);
    EXPECT_EQ(loaded.maxRun, 7);
    EXPECT_EQ(loaded.timer, 9);
    EXPECT_EQ(loaded.skipError, 1);
    EXPECT_EQ(loaded.ended, 0);
    EXPECT_EQ(loaded.movePath, saved.movePath);
    EXPECT_EQ(loaded.listColumn, saved.listColumn);

    // The password is nowhere in the file, in no form the computer name opens.
    const std::wstring text = FileText(path);
    EXPECT_EQ(text.find(L"秘密"), std::wstring::npos);
    const std::wstring stored = ProfileValue(path, L"SysEnviron", L"StrPwd");
    // A missing StrPwd would read as empty text too, and the check below could then hold without
    // any password having been stored.
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(UnprotectPassword(stored, ComputerKeyText().value()), L"");
}

// Pins the order of sections and keys as well as the default values. Further keys between the
// listed ones would not fail the test, since only the relative order is searched.
TEST(AppSettings, SectionsAndKeysInOrder) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    SaveSettings(path, DefaultSettings(), kIdentity);
    const std::wstring text = FileText(path);
    // Entries that end at the equals sign check the key alone. StrPwd carries its line end, which
    // makes sure that an empty password is stored as nothing at all rather than as a protected
    // empty text.
    const wchar_t* order[] = {L"[AppEnviron]",     L"Title=Quendra",
                              L"Version=2.2.3.10", L"Creator=Quendra Project",
                              L"[SysEnviron]",     L"SrcFile=",
                              L"SrcFolder=",       L"SavFolder=",
                              L"SrcKind=0",        L"FlgUnder=0",
                              L"FlgSame=0",        L"KndSize=0",
                              L"SctSize=4",        L"DivSize=256",
                              L"ChkBat=1",         L"ChkVfy=1",
                              L"ChkSrc=1",         L"ChkEst=1",
                              L"ChkSam=1",         L"ChkDsp=1",
                              L"ChkCls=0",         L"ClsTime=0",
                              L"SctPty=2",         L"SctDwn=0",
                              L"BufSize=0",        L"ChkSum=1",
                              L"ChkLog=1",         L"ChkPwd=0",
                              L"StrPwd=\r\n",      L"WinPos=-999,-999",
                              L"KndPwd=0",         L"SctRcv=0",
                              L"[NotifyEnviron]",
                              L"MaxRun=2",         L"Timer=1",
                              L"SkipError=0",      L"Ended=1",
                              L"MovePath=",        L"ListColumn=42,42,248,74,120"};
    size_t at = 0;
    for (const wchar_t* item : order) {
        // Each search begins where the previous item was found, so an item that stands earlier in
        // the file is not found and the test stops there, naming it.
        const size_t found = text.find(item, at);
        ASSERT_NE(found, std::wstring::npos) << item << " after " << at;
        at = found;
    }
}

// Covers the whole path of an upgrade: an ANSI file is read, its source folder and password are
// converted in memory, and saving then rewrites the file in the current form.
TEST(AppSettings, FileOfAnOlderRelease) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    const std::wstring source = folder.Path() + L"古い 作業元";
    // The folder has to exist on disk: an old SrcFile is moved to srcFolder only when it names a
    // real folder, as the missing path in MigrationOnlyBeforeOneFive shows.
    CreateDirectoryW(source.c_str(), nullptr);
    const std::string key = ComputerKeyText().value();
    // The older release: ANSI, the Camellia form of the password, a source folder in SrcFile.
    WriteAnsiFile(path, L"[AppEnviron]\r\nTitle=Quendra\r\nVersion=1.4.0.0\r\n[SysEnviron]\r\nSrcFile=" + source +
                            L"\r\nSavFolder=D:\\保存\\\r\nChkPwd=1\r\nStrPwd=" +
                            ProtectPassword(L"旧パスワード", key) + L"\r\n[NotifyEnviron]\r\nMaxRun=258\r\n");
    AppSettings settings = DefaultSettings();
    LoadSettings(path, settings);
    EXPECT_EQ(settings.srcKind, 1);
    EXPECT_EQ(settings.srcFolder, source);
    EXPECT_EQ(settings.srcFile, L"");
    EXPECT_EQ(settings.savFolder, L"D:\\保存\\");
    EXPECT_EQ(settings.strPwd, L"旧パスワード");
    EXPECT_EQ(settings.maxRun, 2);  // 258 in 8 bits

    // The next save turns the file into UTF-16 and the password into the current form.
    settings.srcFile = L"Z:\\Ελληνικά.bin";
    SaveSettings(path, settings, kIdentity);
    EXPECT_NE(FileText(path), L"(not UTF-16)");
    // The computer key opened the old password text; that it now yields nothing shows that the
    // stored form has changed, while the load below still finds the same password.
    EXPECT_EQ(UnprotectPassword(ProfileValue(path, L"SysEnviron", L"StrPwd"), key), L"");
    AppSettings again;
    LoadSettings(path, again);
    EXPECT_EQ(again.strPwd, L"旧パスワード");
    EXPECT_EQ(again.srcFile, L"Z:\\Ελληνικά.bin");
    EXPECT_EQ(again.srcFolder, source);
    EXPECT_EQ(again.savFolder, L"D:\\保存\\");
}

// The move of SrcFile to srcFolder depends on two things, a version below 1.5 and a path that is
// an existing folder. The cases vary one at a time.
TEST(AppSettings, MigrationOnlyBeforeOneFive) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    const std::wstring source = folder.Path() + L"フォルダ";
    CreateDirectoryW(source.c_str(), nullptr);
    struct Case {
        // The whole line with its line end, or empty text to leave the key out of the file.
        std::wstring version;
        std::wstring srcFile;
        int32_t kind;
        // True when the path is expected in srcFolder with srcFile emptied, false when it stays in
        // srcFile.
        bool moved;
    };
    const Case cases[] = {
        {L"", source, 1, true},
        {L"Version=1.4.9.9\r\n", source, 1, true},
        {L"Version=0.9.0.0\r\n", folder.Path() + L"無い.bin", 0, false},
        {L"Version=1.5.0.0\r\n", source, 0, false},
        {L"Version=2.2.3.10\r\n", source, 0, false},
    };
    for (const Case& c : cases) {
        WriteAnsiFile(path, L"[AppEnviron]\r\n" + c.version + L"[SysEnviron]\r\nSrcFile=" + c.srcFile + L"\r\n");
        AppSettings settings;
        LoadSettings(path, settings);
        EXPECT_EQ(settings.srcKind, c.kind) << c.version;
        EXPECT_EQ(settings.srcFolder, c.moved ? c.srcFile : L"") << c.version;
        EXPECT_EQ(settings.srcFile, c.moved ? L"" : c.srcFile) << c.version;
    }
}

// The same user's protection without this tool set's own entropy: what another program stores.
std::wstring ForeignBlob(const std::wstring& password) {
    // The size is in bytes, two for each UTF-16 unit and none for a terminator. The cast only
    // satisfies the structure's type; the call does not write to its input.
    DATA_BLOB in{static_cast<DWORD>(password.size() * 2),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()))};
    DATA_BLOB out{};
    // Forbidding the user interface makes the call fail rather than wait for an answer in an
    // unattended run.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return L"";
    std::wstring hex;
    for (DWORD i = 0; i < out.cbData; ++i) {
        // Room for two digits and the terminator: byte 0x0A becomes 0A, so each byte keeps its two
        // places.
        wchar_t digits[3];
        swprintf(digits, 3, L"%02X", out.pbData[i]);
        hex += digits;
    }
    // The system allocates the output, and the caller has to release it with LocalFree.
    LocalFree(out.pbData);
    return hex;
}

// Two outcomes are kept apart: text that looks protected but cannot be opened gives an empty
// password, while text that does not look protected is taken as the password itself.
TEST(AppSettings, PasswordsThatDoNotOpen) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    std::wstring blob = ProtectForUser(L"mine");
    ASSERT_FALSE(blob.empty());
    // Eight characters short, the text still looks like a protected form, so it must give an empty
    // password and not be shown as if someone had typed it.
    const std::wstring damaged = blob.substr(0, blob.size() - 8);
    struct Case {
        const char* name;
        std::wstring stored;
        std::wstring password;
    };
    const Case cases[] = {
        {"this user's form", blob, L"mine"},
        {"damaged blob", damaged, L""},
        {"another program's blob", ForeignBlob(L"mine"), L""},
        {"another computer's Camellia form", ProtectPassword(L"theirs", "OTHER-PC"), L""},
        {"32 digits of noise", std::wstring(32, L'F'), L""},
        {"typed by hand", L"plain日本", L"plain日本"},
        {"empty", L"", L""},
    };
    for (const Case& c : cases) {
        WriteAnsiFile(path, L"[AppEnviron]\r\nVersion=2.2.3.10\r\n[SysEnviron]\r\nSrcFile=Z:\\a.bin\r\nStrPwd=" +
                                c.stored + L"\r\n");
        AppSettings settings;
        // A value no case expects, so a load that left the password untouched would fail even
        // where empty text is the right result.
        settings.strPwd = L"before";
        LoadSettings(path, settings);
        EXPECT_EQ(settings.strPwd, c.password) << c.name;
        // A password that cannot be opened must not keep the other keys from being read.
        EXPECT_EQ(settings.srcFile, L"Z:\\a.bin") << c.name;
    }
}

// Each value is judged by itself and none stops the load. Text without a leading number reads as
// 0, and digits followed by other characters read as far as they go, so " 3xyz" gives 3.
TEST(AppSettings, MalformedValues) {
    support::TempFolder folder;
    const std::wstring path = folder / kSettingsFileName;
    WriteAnsiFile(path,
                  L"[AppEnviron]\r\nVersion=x.y\r\n[SysEnviron]\r\nSrcKind=abc\r\nSctSize=99\r\nChkBat=0\r\nChkVfy=7"
                  L"\r\nSctPty= 3xyz\r\nWinPos=12\r\nKndPwd=-4\r\nSctRcv=12x\r\n[NotifyEnviron]\r\nMaxRun=-1\r\nTimer=513\r\n"
                  L"ListColumn=10,20,30\r\n");
    AppSettings settings;
    LoadSettings(path, settings);
    EXPECT_EQ(settings.srcKind, 0);
    EXPECT_EQ(settings.sctSize, 99);  // taken as read
    EXPECT_FALSE(settings.chkBat);
    // Any number other than 0 switches a flag on, here 7.
    EXPECT_TRUE(settings.chkVfy);
    EXPECT_EQ(settings.sctPty, 3);
    // WinPos holds one number where two are needed, so the position keeps its default.
    EXPECT_EQ(settings.runnerLeft, -999);
    EXPECT_EQ(settings.kndPwd, -4);
    EXPECT_EQ(settings.sctRcv, kMostLostPieces) << "read as its number, within the dialog's choices";
    // Kept in 8 bits without a sign, -1 becomes 255.
    EXPECT_EQ(settings.maxRun, 255);
    // Also 8 bits: 513 is 2 * 256 + 1, which leaves 1.
    EXPECT_EQ(settings.timer, 1);
    // Three widths are too few, and the list is refused as a whole: 10, 20 and 30 do not replace
    // the first three defaults.
    EXPECT_EQ(settings.listColumn, (AppSettings{}.listColumn));
}

}  // namespace
}  // namespace quendra::app

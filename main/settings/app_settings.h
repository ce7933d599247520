// AppSettings: everything the user sets in the main dialog, kept in Quendra.ini in the start
// folder. Each field is bound to one control of the dialog; the handlers keep the fields current,
// so saving needs no reading back from the controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quendra::app {

inline constexpr wchar_t kSettingsFileName[] = L"Quendra.ini";
inline constexpr int32_t kUnknownPosition = -999;
inline constexpr size_t kListColumns = 5;
// The most pieces of a set that its recovery files may rebuild, as the dialog offers them.
inline constexpr int32_t kMostLostPieces = 9;

struct AppSettings {
    // SysEnviron, in the file's order.
    std::wstring srcFile;
    std::wstring srcFolder;
    std::wstring savFolder;  // the documents folder unless the file says otherwise
    int32_t srcKind = 0;     // 0 file, 1 folder
    bool flgUnder = false;
    bool flgSame = false;
    int32_t kndSize = 0;  // 0 preset, 1 custom
    int32_t sctSize = 4;  // preset index, 4 is "1024MB (1GB)"
    std::wstring divSize = L"256";
    bool chkBat = true;
    bool chkVfy = true;
    bool chkSrc = true;
    bool chkEst = true;
    bool chkSam = true;
    bool chkDsp = true;
    bool chkCls = false;
    std::wstring clsTime = L"0";
    int32_t sctPty = 2;
    int32_t sctDwn = 0;
    std::wstring bufSize = L"0";
    bool chkSum = true;
    bool chkLog = true;
    bool chkPwd = false;
    std::wstring strPwd;                    // the password itself; only the file holds it protected
    int32_t runnerLeft = kUnknownPosition;  // WinPos: the runner's progress window last reported
    int32_t runnerTop = kUnknownPosition;
    int32_t kndPwd = 0;  // CipherKind
    int32_t sctRcv = 0;  // SctRcv: how many pieces may be lost, 0 for no recovery files

    // NotifyEnviron.
    uint8_t maxRun = 2;
    uint8_t timer = 1;
    uint8_t skipError = 0;
    int32_t ended = 1;  // 0 delete, 1 move
    std::wstring movePath;
    std::array<int32_t, kListColumns> listColumn{42, 42, 248, 74, 120};
};

// What AppEnviron records about the program that wrote the file.
struct ProgramIdentity {
    std::wstring title;    // internal name of the version resource
    std::wstring version;  // "%d.%d.%d.%d"
    std::wstring creator;  // company name
};

// The table defaults with the user's documents folder as the destination.
AppSettings DefaultSettings();

// Reads the file over the given values (a missing key or file keeps them), opens the stored
// password and moves the source of files from old releases.
void LoadSettings(const std::wstring& path, AppSettings& settings);

// Writes all three sections. The file is kept as UTF-16 so that every path survives; a file in
// the ANSI code page (older releases) is converted first. Failures are not reported.
void SaveSettings(const std::wstring& path, const AppSettings& settings, const ProgramIdentity& identity);

}  // namespace quendra::app

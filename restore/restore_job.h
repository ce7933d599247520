// The restore tool's record of its one run: where it stands, what the user asked for, and what the
// checks found. Portable: no Windows service is used.
#pragma once

#include <cstdint>
#include <string>

#include "restore/recovery_outlook.h"
#include "shared/cipher.h"

namespace quendra::restore {

// GetModuleFileNameW's buffer for the tool's own path.
inline constexpr size_t kProgramPathChars = 4096;

struct RestoreJob {
    std::wstring programPath;    // the running tool (NAME.exe)
    std::wstring programFolder;  // with a trailing backslash
    std::wstring setName;        // programPath's last component without its last extension
    std::string setNameAnsi;     // setName in the ANSI code page: the key text of the command-line password
    std::wstring infoPath;       // programFolder + setName + ".tcm"
    std::wstring passwordPath;   // programFolder + setName + ".pwd"
    std::wstring digestListPath; // programFolder + setName + ".sha256"
    std::wstring rebuiltFolder;  // during a run, the folder of the files a repair rebuilt (they stand for the set's)
    std::wstring outputFolder;   // with a trailing backslash unless empty; change it with SetOutputFolder
    std::wstring restorePath;    // outputFolder + setName
    std::wstring logPath;        // restorePath + ".log"
    std::wstring versionText;    // "%d.%d.%d.%d" of the tool's version resource, for window titles

    bool checkFreeSpace = false;    // -f
    bool checkWriteAccess = false;  // -w: stored only, never checked
    bool verifyAfter = false;       // -v
    bool checkSums = false;         // -s
    bool deletePieces = false;      // -r
    bool openFolder = false;        // -e
    bool showProgress = false;      // -d
    bool showMessages = false;      // -m
    bool writeLog = false;          // -l
    bool commandLineMode = false;   // any option recognised

    std::string password;  // ANSI bytes; at most 16 from -p, the file's first line from -pf

    // Filled by the checks of the restore procedure and of the dialog.
    bool encrypted = false;
    CipherKind cipherKind = CipherKind::Auto;
    int64_t totalSize = 0;
    int64_t freeBytes = -1;
    std::wstring fileSystemName;
    bool passwordFileExists = false;
    bool passwordFileSound = true;  // its kind and size lines are sound (set by ReadPasswordFile)
    int infoState = 1;  // -1 invalid, 0 missing, 1 valid or not yet examined
    bool setDeleted = false;  // the last run deleted the set (-r after a restore file was put in place)
    RecoveryFacts recovery;   // what the recovery files beside the set can do for it
};

// A job for the tool at programPath: its folder, set name and the set's paths; the output folder
// is the tool's folder. setNameAnsi is the caller's (it needs the code page).
RestoreJob JobForProgram(const std::wstring& programPath);

// Sets outputFolder (a trailing backslash added unless empty) with restorePath and logPath.
void SetOutputFolder(RestoreJob& job, const std::wstring& folder);

// The option values of a start without options: -f -w -v -s -d -m on, -r -e -l off.
void ApplyDialogDefaults(RestoreJob& job);

}  // namespace quendra::restore

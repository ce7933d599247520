// The record of one split run: what the command line asked for, and the run state that the split
// procedure keeps per source file. Portable; the open files, the dialog and the transfer buffers
// live with the engine (split_run.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/sha256.h"

namespace quendra::runner {

// Internal status codes; the process itself only ends with 0, 1, 99 or 999.
enum SplitStatus : std::int32_t {
    kStatusOk = 0,
    kStatusNetworkPlace = 5,
    kStatusNoDestination = 6,
    kStatusCannotCreateFolder = 7,
    kStatusCannotOpenSource = 8,
    kStatusNoSource = 9,
    kStatusNoSplitSize = 10,
    kStatusVerifyDifference = 11,
    kStatusToolCopyFailed = 12,
    kStatusToolMissing = 13,
    kStatusFileFailed = 29,
    kStatusThreadFailed = 30,
    kStatusSourceChanged = 31,  // the source's size or last-write time moved while it was split
    kStatusOutputTaken = 32,    // an output's name is one that an earlier file of the run wrote
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitCancelled = 1;
inline constexpr int kExitFailed = 99;
inline constexpr int kExitBadCommandLine = 999;

inline constexpr std::int64_t kMegabyte = 1048576;

struct SplitJob {
    // Set by the command line.
    std::wstring runnerFolder;       // with a trailing backslash
    std::wstring destinationFolder;  // empty: the current directory
    std::vector<std::wstring> sources;
    std::int64_t splitSize = 0;      // MB as given; bytes once the run has started
    std::int32_t bufferMB = 2;       // 0 or less: automatic
    std::int32_t closeSeconds = -1;  // -1: wait for 閉じる
    bool makeRestoreTool = false;
    bool copySmallAsIs = false;
    bool confirmOverwrite = false;
    bool recursive = false;
    bool skipIdentical = false;
    bool showProgress = false;
    bool verifyAfter = false;
    bool writeRestoreInfo = false;
    bool createDestination = false;
    bool writeLog = false;
    bool showMessages = true;
    bool activateWindow = true;
    bool encrypt = false;
    std::int32_t cipherKind = 0;  // 0 Auto, 1 Blowfish, 2 Camellia
    std::wstring password;
    std::int32_t windowLeft = -999;
    std::int32_t windowTop = -999;
    std::int32_t recoveryPieces = 0;  // -x N: PAR2 recovery files that rebuild up to N lost split files

    // Run state.
    std::int32_t status = kStatusOk;
    std::int32_t fileCount = 0;
    std::int32_t fileIndex = 0;
    std::int32_t filesDone = 0;
    std::wstring sourcePath;
    std::wstring fileName;
    std::wstring fileDestination;  // the current file's own destination folder
    std::int64_t sourceSize = 0;
    bool splitMode = true;
    std::int32_t pieceCount = 0;
    std::int32_t pieceIndex = 0;
    std::vector<std::wstring> outputNames;
    std::wstring outputName;
    std::int64_t pieceOffset = 0;
    std::int64_t pieceBytes = 0;
    std::uint32_t checksum = 0;
    Sha256Digest pieceDigest{};
    std::vector<std::pair<std::wstring, Sha256Digest>> pieceDigests;  // split file name, digest as stored
    std::wstring toolCopyPath;
    std::wstring passwordFilePath;
    std::wstring infoFilePath;
    std::wstring digestListPath;  // NAME.sha256, written with the restore information
    std::vector<std::wstring> recoveryPaths;  // NAME.par2 and its volume, when written

    // Rows are kept (for the dialog and the log) only when someone will see them.
    bool KeepsRows() const { return showProgress || writeLog; }
    std::int32_t BufferBytes() const { return static_cast<std::int32_t>(bufferMB * kMegabyte); }
};

}  // namespace quendra::runner

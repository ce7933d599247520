// Split sets made in a test folder with the shared format functions, beside a copy of the restore tool,
// and runs of that copy with the results a test compares.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/cipher.h"

namespace quendra::restore::test {

struct SetSpec {
    std::wstring name = L"映像 ﾃｽﾄ.avi";
    std::vector<uint8_t> data;
    int64_t pieceSize = 1 << 20;
    bool infoFile = true;
    std::optional<CipherKind> cipher;  // encrypted when set
    std::string password = "secret";
    int64_t chunkSize = 1 << 20;  // the runner's transfer buffer: each chunk is padded and encrypted alone
    bool testBuild = false;       // NAME.exe is the restore tool's test build, which reads the test switches
};

// A fixed write time given to every split file (the last one's times go to the restore file).
inline constexpr uint64_t kPieceWriteTime = 133000000000000000ULL;  // 2022

// Writes the split files, NAME.tcm (unless infoFile is off), NAME.pwd (when encrypted) and NAME.exe.
// Returns the number of split files.
int MakeSplitSet(const std::wstring& folder, const SetSpec& spec);

// The -p form of the set's password for its set name.
std::wstring EncodedPassword(const SetSpec& spec);

// Copies the restore tool's test build to folder\NAME.exe; returns that path.
std::wstring InstallTestBuild(const std::wstring& folder, const std::wstring& name);

// Runs folder\NAME.exe with the arguments; the full exit code, or STILL_ACTIVE after the time-out.
DWORD RunRestoreTool(const std::wstring& folder, const std::wstring& name, const std::wstring& arguments,
                     DWORD timeoutMs = 120000);

// The log's records as "item","content" lines, and whether one line starts with a prefix.
std::vector<std::wstring> LogLines(const std::wstring& logPath);
bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& prefix);

uint64_t WriteTimeOf(const std::wstring& path);
void SetWriteTime(const std::wstring& path, uint64_t time);

}  // namespace quendra::restore::test

// The restore procedure: the checks before anything is written, the join and its verification, and
// the closing of the run. Also the checks the restore dialog shows before a run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "restore/restore_job.h"
#include "shared/digest_list.h"
#include "shared/files.h"
#include "shared/split_set.h"

namespace quendra::restore {

// Runs the whole restore on the calling thread; the owner window owns every message box.
// 1 on success, 0 on failure or cancellation (no partial restore file is left then).
int RunRestore(RestoreJob& job, HWND owner);

// Whether a run of job can show anything at all: its progress, a message, the output folder, or the
// question a restore file already there asks. A run that cannot needs no owner window.
bool MayShowWindows(const RestoreJob& job);

// The password file's check text decrypted with job.password, or nullopt when the file cannot be
// opened. Sets job.cipherKind and job.totalSize from the file, and job.passwordFileSound.
std::optional<std::wstring> ReadPasswordFile(RestoreJob& job);

// The set's split files beside the tool (NAME.<number>, number > 0, not hidden or system), in
// joining order. False when there is none.
bool FindPieces(const RestoreJob& job, std::vector<FileEntry>& pieces);

// The split-file number of a file name of the set (NAME.7x is 7); 0 when it names no split file.
int64_t PieceNumber(const std::wstring& fileName, const std::wstring& setName);

// The sum of the pieces' sizes; false (total untouched) as soon as one is unknown.
bool SumPieceSizes(const std::vector<FileEntry>& pieces, int64_t& total);

// The 4 GB rule of FAT volumes for the output folder; sets job.fileSystemName. With showMessage the
// FAT refusal is shown in a box owned by owner.
bool CheckFormat(RestoreJob& job, HWND owner, bool showMessage);

enum class InfoFileResult { Unreadable, Invalid, Valid };
// Reads the restore information file (job.infoPath); the entries go to *entries when given and valid.
InfoFileResult ReadInfoFile(const RestoreJob& job, std::vector<InfoEntry>* entries);

// NAME.sha256 (job.digestListPath) held against the pieces; nullopt when it cannot be read.
std::optional<DigestMatch> ReadDigestList(const RestoreJob& job, const std::vector<FileEntry>& pieces);

// The fault of split files that hold fewer (or more) bytes than the password file's restore size:
// the message, and the log record with the bytes the split files hold and the size they should give.
inline constexpr wchar_t kStoredSizeMessage[] = L"分割ファイルの合計サイズが復元ファイルのサイズと一致しません";
std::wstring StoredSizeRecord(int64_t storedBytes, int64_t totalSize);

// A message box owned by owner, titled with the owner's title as read at the first call; its Yes,
// No and Cancel buttons read "OK", "NO" and "CANCEL". Returns the button pressed.
int RestoreMessage(HWND owner, const std::wstring& text, UINT type);

}  // namespace quendra::restore

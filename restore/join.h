// Joining the split files into the restore file, and reading it back against them.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "restore/restore_job.h"
#include "restore/text_files.h"
#include "shared/cipher.h"
#include "shared/digest_list.h"
#include "shared/files.h"
#include "shared/parallel_cipher.h"
#include "shared/split_set.h"

namespace quendra::restore {

// One run of the restore procedure as the join sees it; the flags are the run's.
struct JoinRun {
    RestoreJob& job;
    HWND owner;
    const std::vector<FileEntry>& pieces;       // joining order
    const std::vector<InfoEntry>& infoEntries;  // paired with the pieces by position
    RestoreLog& log;
    SplitDataKeys& keys;            // scheduled when job.encrypted
    const std::wstring& writePath;  // the file the join creates and the verification reads back
    const DigestMatch& digests;     // NAME.sha256 held against the pieces; no original when there is none
    bool error = false;
    bool cancelled = false;
    bool verified = false;  // the verification compared every split file
    // The cipher's threads, made by the join for the join and the verification.
    std::unique_ptr<SplitDataCipher> cipher{};
};

// Writes the restore file from the pieces, checking sizes and checksums, decrypting when encrypted;
// opens the progress window when job.showProgress. Sets run.error or run.cancelled.
void JoinPieces(JoinRun& run);
// Compares the restore file with the pieces; sets run.error on a difference. Closes the progress window.
void VerifyRestore(JoinRun& run);
// Closes the progress window of the join when one is open (also when the verification is skipped).
void CloseJoinProgress(const JoinRun& run);

}  // namespace quendra::restore

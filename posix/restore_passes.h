// The restore's passes over the split files, each a run of the shared block pipeline on file
// descriptors: the check of their sizes, checksums and digests, the join into the restore file (or
// standard output), and the verification of the restore file against them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posix/restore_run.h"
#include "shared/cipher.h"
#include "shared/digest_list.h"
#include "shared/parallel_cipher.h"
#include "shared/sha256.h"
#include "shared/split_set.h"

namespace quendra::posix {

// What the passes take from the run.
struct RestorePassSet {
    const std::vector<PieceFile>& pieces;
    const std::optional<std::vector<InfoEntry>>& info;
    const std::optional<DigestMatch>& digests;  // NAME.sha256 held against the split files, when present
    RestoreReport& report;
    const std::atomic<bool>& interrupt;
    bool encrypted = false;
    CipherKind kind = CipherKind::Auto;
    SplitDataKeys* keys = nullptr;      // scheduled, when encrypted
    SplitDataCipher* cipher = nullptr;  // when encrypted
    int64_t totalSize = 0;              // of the restored data
    int holdAfterPiece = 0;             // tests: SIGSTOP once this split file is written

    int64_t StoredBytes() const;
    const InfoEntry* EntryOf(size_t index) const;
    // A split file's size and checksum against its entry, and its digest as stored against its line;
    // success, or the code of the fault reported.
    ExitCode CheckPieceEnd(size_t index, int64_t bytes, uint32_t checksum, const Sha256Digest& digest) const;
};

// Every split file read once for its size, checksum and digest; nothing is written.
ExitCode CheckPass(const RestorePassSet& set);
// The split files (decrypted when encrypted) written to out; restored takes the data written.
ExitCode JoinPass(const RestorePassSet& set, int out, const std::string& outPath, Sha256& restored);
// The restore file read back and compared with the split files, encrypted sets by encrypting the
// restored bytes again.
ExitCode VerifyPass(const RestorePassSet& set, const std::string& path);

}  // namespace quendra::posix

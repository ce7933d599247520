// The data of one source's pieces: each share of the source copied, or read, encrypted and written,
// while its checksum and digests are taken in the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "posix/run_report.h"
#include "posix/split_step.h"
#include "shared/cipher.h"
#include "shared/parallel_cipher.h"
#include "shared/sha256.h"

namespace quendra::posix {

class BlockRing;

// The open source and how its data go into the pieces.
struct PieceSource {
    int fd = -1;
    std::string path;                  // for messages
    std::optional<CipherKind> cipher;  // none: the pieces are plain copies
    // The restore information's checksum and the digests of NAME.sha256; an encrypted piece's
    // checksum comes with the cipher anyway.
    bool sums = false;
};

// What writing one piece gave.
struct PieceWritten {
    int64_t stored = 0;  // bytes in the piece, padding included
    uint32_t checksum = 0;
    Sha256 digest;  // of the piece as stored, with sums
};

class PieceWriter {
public:
    // sourceDigest takes the whole source in order of the pieces, with sums; report gets the bytes of
    // the source done over all pieces.
    PieceWriter(PieceSource source, SplitDataCipher& cipher, SplitDataKeys& keys, Sha256& sourceDigest,
                RunReport& report)
        : source_(std::move(source)), cipher_(cipher), keys_(keys), sourceDigest_(sourceDigest), report_(report) {}

    // Writes the share [offset, offset + share) of the source into out (at path, for messages).
    std::optional<Fault> Write(int64_t offset, int64_t share, int out, const std::string& path,
                               PieceWritten& written);

private:
    std::optional<Fault> WritePlain(int64_t offset, int64_t share, int out, const std::string& path,
                                    PieceWritten& written);
    int64_t CopyRange(int64_t offset, int64_t size, int out, int& error);
    uint32_t MappedChecksum(int64_t offset, int64_t size, int& error, Sha256& pieceDigest);
    std::optional<Fault> ReadAndEncrypt(BlockRing& ring, int64_t offset, int64_t share, const std::string& path,
                                        uint32_t& checksum);
    std::optional<Fault> WriteEncrypted(int64_t offset, int64_t share, int out, const std::string& path,
                                        PieceWritten& written);
    Fault ChangedSource() const;

    PieceSource source_;
    SplitDataCipher& cipher_;
    SplitDataKeys& keys_;
    Sha256& sourceDigest_;
    RunReport& report_;
    int64_t done_ = 0;
};

}  // namespace quendra::posix

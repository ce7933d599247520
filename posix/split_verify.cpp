/*
 * Reads the finished pieces back, decrypts them if needed and compares them block by block with
 * the source. The first difference, read error or interruption ends the check with a Fault; the
 * caller's function is called for each piece that matches.
 */
#include "posix/split_verify.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "posix/file_descriptor.h"
#include "posix/file_system.h"

namespace quendra::posix {

std::optional<Fault> VerifyPieces(const PieceSource& source, SplitDataCipher& cipher, SplitDataKeys& keys,
                                  const std::vector<std::string>& pieces, int64_t splitSize, int64_t sourceSize,
                                  RunReport& report, const std::function<void(const std::string&)>& matched) {
    auto pieceStorage = std::make_unique<uint8_t[]>(kBufferBytes);
    auto sourceStorage = std::make_unique<uint8_t[]>(kBufferBytes);
    report.EndPass();
    report.StartPass(Text<Msg::PassVerifying>(), sourceSize);
    int64_t done = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::string& path = pieces[k];
        FileDescriptor piece(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!piece) return Failed<Msg::VerifyFailedBecause>(path, SplitExit::Failure, SystemErrorText(errno));
        const int64_t offset = PieceOffset(k, splitSize);
        const int64_t share = PieceShare(k, splitSize, sourceSize);
        // Starts afresh for each piece but carries on across its blocks.
        int alternation = 0;
        int64_t compared = 0;
        for (;;) {
            if (SplitInterrupted()) return Interruption(path);
            const int64_t n = ReadFull(piece.Get(), pieceStorage.get(), kBlockBytes);
            if (n < 0) return Failed<Msg::VerifyFailedBecause>(path, SplitExit::Failure, SystemErrorText(errno));
            if (n == 0) break;
            if (source.cipher) {
                // Clears the spare room behind the data, which kBufferBytes reserves, so that no
                // bytes of an earlier block remain there.
                std::memset(pieceStorage.get() + n, 0, kAutoChunk);
                cipher.Decrypt(pieceStorage.get(), static_cast<int32_t>(n), *source.cipher, keys, alternation);
            }
            // Leaves out the padding of an encrypted last block: with a share of 10 bytes stored
            // as 16, only 10 are compared.
            const int64_t plain = std::min<int64_t>(n, share - compared);
            const int64_t m =
                plain > 0 ? ReadFullAt(source.fd, sourceStorage.get(), static_cast<size_t>(plain), offset + compared)
                          : 0;
            if (m != plain || std::memcmp(pieceStorage.get(), sourceStorage.get(), static_cast<size_t>(plain)) != 0)
                return Failed<Msg::VerifyDifference>(path, SplitExit::Failure);
            compared += plain;
            done += plain;
            report.Advance(done);
        }
        // Catches a piece that ends early, whose blocks all matched as far as they went.
        if (compared != share) return Failed<Msg::VerifyDifference>(path, SplitExit::Failure);
        matched(path);
    }
    report.EndPass();
    return std::nullopt;
}

}  // namespace quendra::posix

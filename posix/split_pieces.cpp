/*
 * Writes a source's shares into pieces, one Write call per piece, by one of two ways. A plain
 * share is copied by the kernel where it can be, while a second thread sums it from a mapping; an
 * encrypted share passes through a ring of buffers from a reading and encrypting thread to the
 * writing one. The source digest and the progress count live on from call to call, so the pieces
 * must be written in the order of the source. The helper threads are joined before their results
 * are read.
 */
#include "posix/split_pieces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "posix/block_ring.h"
#include "posix/file_system.h"

namespace quendra::posix {

namespace {

constexpr int64_t kCopyStep = 64 * kMegabyte;
// Enough for the reader to run ahead of the writer by a few blocks.
constexpr size_t kRingBuffers = 4;

Fault WriteFault(const std::string& path, int error) {
    return Failed<Msg::OutputWriteFailed>(path, SplitExit::WriteError, SystemErrorText(error));
}

}  // namespace

// Both ways add to the digest in written, and the encrypted one also to its stored count, so each
// piece needs a fresh PieceWritten.
std::optional<Fault> PieceWriter::Write(int64_t offset, int64_t share, int out, const std::string& path,
                                        PieceWritten& written) {
    return source_.cipher ? WriteEncrypted(offset, share, out, path, written)
                          : WritePlain(offset, share, out, path, written);
}

Fault PieceWriter::ChangedSource() const {
    return Failed<Msg::SourceChanged>(source_.path, SplitExit::Failure);
}

// Plain data need not pass through this process: the kernel copies the share into the output
// while a second thread takes its checksum from a mapping of the source.
std::optional<Fault> PieceWriter::WritePlain(int64_t offset, int64_t share, int out, const std::string& path,
                                             PieceWritten& written) {
    int mapError = 0;
    std::thread summer;
    if (source_.sums)
        summer = std::thread([&] {
            // An exception that leaves a thread's function ends the process, so it is turned into
            // an error number that is looked at after the join.
            try {
                written.checksum = MappedChecksum(offset, share, mapError, written.digest);
            } catch (const std::exception&) {
                mapError = ENOMEM;
            }
        });
    int copyError = 0;
    const int64_t copied = CopyRange(offset, share, out, copyError);
    // Joined before any return: destroying a joinable thread ends the process, and mapError and
    // the checksum are settled only now.
    if (summer.joinable()) summer.join();
    // Asked first because an interrupted copy is short too and would otherwise be reported as a
    // changed source.
    if (SplitInterrupted()) return Interruption(path);
    if (copyError) return WriteFault(path, copyError);
    if (copied != share) return ChangedSource();
    if (mapError) return Failed<Msg::SourceReadFailed>(source_.path, SplitExit::Failure, SystemErrorText(mapError));
    written.stored = copied;
    return std::nullopt;
}

int64_t PieceWriter::CopyRange(int64_t offset, int64_t size, int out, int& error) {
    int64_t copied = 0;
    bool inKernel = true;
    std::unique_ptr<uint8_t[]> buffer;
    while (copied < size && !SplitInterrupted()) {
        const size_t step = static_cast<size_t>(std::min(kCopyStep, size - copied));
        ssize_t n = -1;
#if defined(__linux__)
        if (inKernel) {
            // With its own offset the call leaves the source's file position alone, while the null
            // for the output makes it write at that file's position and move it on.
            off_t from = static_cast<off_t>(offset + copied);
            n = copy_file_range(source_.fd, &from, out, nullptr, step, 0);
            // These errors mean that the kernel cannot copy between these two files. The same step
            // is tried again through a buffer, starting at offset + copied, so nothing already
            // copied is repeated; other errors end the copy.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else
#endif
        {
            (void)inKernel;
            if (!buffer) buffer = std::make_unique<uint8_t[]>(kBlockBytes);
            n = ReadFullAt(source_.fd, buffer.get(), std::min(step, kBlockBytes), offset + copied);
            if (n < 0) break;  // the read error shows as a short copy
            if (n > 0 && !WriteFull(out, buffer.get(), static_cast<size_t>(n))) {
                error = errno;
                break;
            }
        }
        if (n < 0) {
            error = errno;
            break;
        }
        // The source ended before the share did; the short count tells WritePlain.
        if (n == 0) break;
        copied += n;
        done_ += n;
        report_.Advance(done_);
    }
    return copied;
}

// The share's checksum, its digest and the original's, from one mapping.
uint32_t PieceWriter::MappedChecksum(int64_t offset, int64_t size, int& error, Sha256& pieceDigest) {
    // mmap refuses a length of zero, so an empty share gets checksum 0 and leaves the digests as
    // they are.
    if (size <= 0) return 0;
    const int64_t page = sysconf(_SC_PAGESIZE);
    // A mapping must start on a page boundary. With pages of 4096 bytes and offset 10000 it starts
    // at 8192, is 1808 bytes longer than the share, and the share begins 1808 bytes into it.
    const int64_t start = offset / page * page;
    const size_t length = static_cast<size_t>(offset - start + size);
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, source_.fd, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        error = errno;
        return 0;
    }
    madvise(mapping, length, MADV_SEQUENTIAL);
    const uint8_t* share = static_cast<const uint8_t*>(mapping) + (offset - start);
    const uint32_t checksum = cipher_.Checksum(share, static_cast<size_t>(size), 0);
    // In steps that stay in the cache between the two digests.
    constexpr size_t kStep = 256 * 1024;
    for (size_t at = 0; at < static_cast<size_t>(size); at += kStep) {
        const size_t n = std::min(kStep, static_cast<size_t>(size) - at);
        pieceDigest.Update(share + at, n);
        sourceDigest_.Update(share + at, n);
    }
    munmap(mapping, length);
    return checksum;
}

// The share's blocks read, encrypted and handed to the writer; the fault that ended them early.
std::optional<Fault> PieceWriter::ReadAndEncrypt(BlockRing& ring, int64_t offset, int64_t share,
                                                 const std::string& path, uint32_t& checksum) {
    // Set to 0 for each piece and then handed by reference from block to block, so the blocks must
    // be encrypted in order.
    int alternation = 0;
    int64_t read = 0;
    while (read < share) {
        if (SplitInterrupted()) return Interruption(path);
        uint8_t* buffer = ring.TakeFree();
        if (!buffer) return std::nullopt;  // the writer stopped
        const size_t want = static_cast<size_t>(std::min<int64_t>(kBlockBytes, share - read));
        const int64_t n = ReadFullAt(source_.fd, buffer, want, offset + read);
        if (n < 0) return Failed<Msg::SourceReadFailed>(source_.path, SplitExit::Failure, SystemErrorText(errno));
        // No more than the rest of the share is asked for, so a shorter read means that the file
        // has shrunk.
        if (n != static_cast<int64_t>(want)) return ChangedSource();
        // The digest must come before Encrypt, which works in the same buffer and replaces the
        // source's bytes.
        if (source_.sums) sourceDigest_.Update(buffer, static_cast<size_t>(n));
        // Buffers are used again, so the kAutoChunk bytes behind the data are cleared lest bytes
        // of an earlier block get into the padding. A buffer therefore needs that much room beyond
        // kBlockBytes.
        std::memset(buffer + n, 0, kAutoChunk);
        const int32_t length =
            cipher_.Encrypt(buffer, static_cast<int32_t>(n), *source_.cipher, keys_, alternation, &checksum);
        ring.PutFilled(buffer, length);
        read += n;
    }
    return std::nullopt;
}

// Another thread reads and encrypts the next blocks (on every core) while this one writes.
std::optional<Fault> PieceWriter::WriteEncrypted(int64_t offset, int64_t share, int out, const std::string& path,
                                                 PieceWritten& written) {
    BlockRing ring(kRingBuffers, kBufferBytes);
    std::optional<Fault> readFault;
    // A thread's failure (memory, say) ends the piece as a failure, never the process.
    std::thread reader([&] {
        try {
            readFault = ReadAndEncrypt(ring, offset, share, path, written.checksum);
        } catch (const std::exception& failure) {
            readFault = Failed<Msg::SourceReadFailed>(source_.path, SplitExit::Failure, failure.what());
        }
        // Reached after a fault or an exception as well, so that the loop over TakeFilled learns
        // that no more blocks will come.
        ring.Finish();
    });
    int writeError = 0;
    uint8_t* data = nullptr;
    int64_t length = 0;
    while (ring.TakeFilled(data, length)) {
        if (!writeError && !WriteFull(out, data, static_cast<size_t>(length))) {
            writeError = errno;
            // Makes the reader's TakeFree give null. The loop still takes the blocks already
            // filled and gives them back unwritten, and keeps the first error.
            ring.Stop();
        }
        if (!writeError) {
            if (source_.sums) written.digest.Update(data, static_cast<size_t>(length));
            written.stored += length;
            // Progress counts bytes of the source, not padding. For a share of 1000 bytes stored
            // as 1008, stored - length is 0 and min(1008, 1000) adds 1000.
            done_ += std::min<int64_t>(length, share - (written.stored - length));
            report_.Advance(done_);
        }
        ring.GiveBack(data);
    }
    reader.join();
    // A write error stops the reader early, so it is the cause to report; the reader's own fault
    // counts only without one.
    if (writeError) return WriteFault(path, writeError);
    return readFault;
}

}  // namespace quendra::posix

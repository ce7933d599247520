// The split-data cipher spread over the cores: the very bytes, lengths and Auto states of
// EncryptBuffer and DecryptBuffer, with the checksum of the stored bytes taken in the same pass
// while each slice is still in its core's cache. Portable: standard threads only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/cipher.h"
#include "shared/worker_pool.h"

namespace quendra {

class SplitDataCipher {
public:
    // threads 0: one per core of the machine. sliceBytes (a multiple of 1024) is the work of one
    // task; 0 chooses it from the length of each buffer.
    explicit SplitDataCipher(unsigned threads = 0, std::int32_t sliceBytes = 0);

    // The threads that work on a buffer, the caller's included.
    unsigned Threads() const { return pool_.Threads() + 1; }
    WorkerPool& Pool() { return pool_; }

    // As EncryptBuffer / DecryptBuffer: in place, the same return, alternation the Auto state at the
    // buffer's start and after it. The keys are scheduled by the caller beforehand (on one thread);
    // the workers only read them. With checksum, *checksum is continued over the stored bytes: the
    // processed bytes after encryption, the length's bytes before decryption. Decryption runs on
    // one thread at a time.
    std::int32_t Encrypt(std::uint8_t* buffer, std::int32_t length, CipherKind kind, SplitDataKeys& keys,
                         int& alternation, std::uint32_t* checksum = nullptr);
    std::int32_t Decrypt(std::uint8_t* buffer, std::int32_t length, CipherKind kind, SplitDataKeys& keys,
                         int& alternation, std::uint32_t* checksum = nullptr);
    // SplitChecksum over the pool.
    std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t length, std::uint32_t start);

    // A buffer handed to the workers while the caller goes on (with reading the next one).
    class Pass {
    public:
        Pass() = default;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        friend class SplitDataCipher;
        std::atomic<std::uint32_t> checksum_{0};
        std::vector<std::uint8_t> choices_;  // Auto decryption: each chunk's cipher
        // Last, so that a pass destroyed early waits for its tasks before what they use goes.
        WorkerPool::Batch batch_;
    };
    // Starts the encryption (and with checksum the checksum) of a buffer and returns the stored
    // length at once; alternation is already the state after the buffer. kind is used only with
    // encrypt. The buffer is not touched by the caller until Finish.
    std::int32_t Start(Pass& pass, std::uint8_t* buffer, std::int32_t length, bool encrypt, CipherKind kind,
                       SplitDataKeys& keys, int& alternation, bool checksum);
    // Starts the decryption of a buffer (with checksum, the checksum of the length's stored bytes)
    // and returns the processed length; alternation is already the state after the buffer: for the
    // Auto kind the first block of every chunk is decrypted before this returns.
    std::int32_t StartDecrypt(Pass& pass, std::uint8_t* buffer, std::int32_t length, CipherKind kind,
                              SplitDataKeys& keys, int& alternation, bool checksum);
    // Waits for the pass; the checksum of its stored bytes, started from 0. Any thread may finish a
    // pass that another started.
    std::uint32_t Finish(Pass& pass);
    // Waits for a pass whose result is not wanted (a piece of work given up); never throws.
    void Settle(Pass& pass) noexcept { pool_.Settle(pass.batch_); }

private:
    std::int32_t SliceFor(std::int64_t bytes) const;
    std::int32_t StartSlices(Pass& pass, std::uint8_t* buffer, std::int32_t length, bool encrypt, CipherKind kind,
                             const SplitDataKeys* keys, int& alternation, bool checksum);

    WorkerPool pool_;
    std::int32_t sliceBytes_;
};

}  // namespace quendra

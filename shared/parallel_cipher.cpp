/*
 * Cuts a buffer into slices, runs them through the cipher on a worker pool and XORs the slices'
 * checksums into one sum held by the pass. Encryption can read the Auto states it needs from the
 * plaintext before any slice starts; decryption first has to work out the chain of ciphers from
 * the first block of the chunks. A buffer that fits one slice is done on the calling thread
 * instead. Whatever was started is completed by Finish, and until then the buffer, the keys and
 * the pass must stay in place, because the tasks hold pointers to them.
 */
#include "shared/parallel_cipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/split_set.h"

namespace quendra {

namespace {

// A slice is worked through in steps this small, so that the checksum reads what the cipher has
// just written (or is about to read) while it is in the first-level cache.
constexpr std::int64_t kStepBytes = 16 * 1024;
// SliceFor rounds a thread's share up to a multiple of this, so slice borders fall on step borders
// too.
constexpr std::int32_t kSmallestSlice = 16 * 1024;
// Caps the slice, so that a large buffer gives more slices than threads and a slow thread holds up
// less work.
constexpr std::int32_t kLargestSlice = 256 * 1024;

enum class Work { Encrypt, Decrypt, ChecksumOnly };

// Gives the length that a cipher's buffers are rounded up to. A kind outside the three gives 0,
// which both starters take as nothing to cipher.
std::int32_t UnitOf(CipherKind kind) {
    switch (kind) {
        case CipherKind::Auto:
            return kAutoChunk;
        case CipherKind::Blowfish:
            return kBlowfishBlock;
        case CipherKind::Camellia:
            return kCamelliaBlock;
    }
    return 0;
}

// Expects bytes not negative and unit above 0. With unit 16384, 12500 becomes 16384, and 16384
// stays as it is.
std::int64_t RoundUp(std::int64_t bytes, std::int64_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// One task's share of a buffer.
struct Slice {
    std::uint8_t* data = nullptr;
    std::int64_t bytes = 0;                 // processed by the cipher
    std::int64_t checkBytes = 0;            // of those, the bytes the checksum covers
    int state = 0;                          // Auto encryption: the state at the slice's first chunk
    const std::uint8_t* choices = nullptr;  // Auto decryption: each chunk's cipher
};

// A chunk is wholly under one cipher: state 0 means Camellia, any other value Blowfish.
void AutoChunk(const SplitDataKeys& keys, std::uint8_t* chunk, int state, bool encrypt) {
    if (state == 0) {
        CamelliaSplitBlocks(keys.camellia, chunk, kAutoChunk / kCamelliaBlock, encrypt);
    } else {
        BlowfishSplitBlocks(keys.blowfish, chunk, kAutoChunk / kBlowfishBlock, encrypt);
    }
}

// One step of a slice through its cipher; state and chunk carry the Auto kind from step to step.
void CipherStep(const SplitDataKeys& keys, CipherKind kind, bool encrypt, std::uint8_t* step, std::int64_t bytes,
                const std::uint8_t* choices, int& state, std::int64_t& chunk) {
    switch (kind) {
        case CipherKind::Camellia:
            CamelliaSplitBlocks(keys.camellia, step, bytes / kCamelliaBlock, encrypt);
            break;
        case CipherKind::Blowfish:
            BlowfishSplitBlocks(keys.blowfish, step, bytes / kBlowfishBlock, encrypt);
            break;
        case CipherKind::Auto:
            // bytes must be a multiple of kAutoChunk, as a partial chunk would still be ciphered
            // in full, beyond the end of the step.
            for (std::int64_t at = 0; at < bytes; at += kAutoChunk, ++chunk) {
                std::uint8_t* data = step + at;
                if (encrypt) {
                    // The next chunk's cipher follows this chunk's first plaintext byte.
                    const int plainBit = data[0] & 1;
                    // The cipher overwrites data[0] in place, so the bit had to be saved first;
                    // state changes only afterwards, as it belongs to the chunk that follows.
                    AutoChunk(keys, data, state, true);
                    state = plainBit;
                } else {
                    // chunk counts from the start of the slice, and choices already points at the
                    // slice's first chunk. Decryption leaves state alone.
                    AutoChunk(keys, data, choices[chunk], false);
                }
            }
            break;
    }
}

// keys may be null for a checksum alone.
std::uint32_t RunSlice(const Slice& slice, Work work, CipherKind kind, const SplitDataKeys* keys, bool checksum) {
    std::uint32_t sum = 0;
    int state = slice.state;
    std::int64_t chunk = 0;
    for (std::int64_t at = 0; at < slice.bytes; at += kStepBytes) {
        std::uint8_t* step = slice.data + at;
        const std::int64_t stepBytes = std::min(kStepBytes, slice.bytes - at);
        // checkBytes may end inside this step, before it or far beyond it; the clamp turns these
        // into a part, nothing or the whole step.
        const auto checked = static_cast<std::size_t>(std::clamp<std::int64_t>(slice.checkBytes - at, 0, stepBytes));
        // The sum covers the stored bytes, so it is taken before decryption replaces them, and
        // below after encryption has produced them.
        if (checksum && work != Work::Encrypt) sum ^= SplitChecksum(step, checked, 0);
        if (work != Work::ChecksumOnly) {
            // keys is dereferenced here alone, which is why a checksum run can pass null.
            CipherStep(*keys, kind, work == Work::Encrypt, step, stepBytes, slice.choices, state, chunk);
        }
        if (checksum && work == Work::Encrypt) sum ^= SplitChecksum(step, checked, 0);
    }
    return sum;
}

// The plaintext bit each chunk would give under either cipher: the first block alone decides it.
void CandidateBits(const SplitDataKeys& keys, const std::uint8_t* chunks, std::int64_t count, std::uint8_t* camellia,
                   std::uint8_t* blowfish) {
    for (std::int64_t c = 0; c < count; ++c, chunks += kAutoChunk) {
        std::uint8_t block[kCamelliaBlock];
        // Works on a copy, because the chunk itself must remain encrypted for the real pass that
        // follows.
        std::memcpy(block, chunks, kCamelliaBlock);
        CamelliaSplitBlocks(keys.camellia, block, 1, false);
        camellia[c] = block[0] & 1;
        // The Camellia trial has overwritten block, so the stored bytes are copied in again.
        std::memcpy(block, chunks, kBlowfishBlock);
        BlowfishSplitBlocks(keys.blowfish, block, 1, false);
        blowfish[c] = block[0] & 1;
    }
}

}  // namespace

// The calling thread counts as one, so the pool gets one thread fewer: threads 1 gives a pool of
// none.
SplitDataCipher::SplitDataCipher(unsigned threads, std::int32_t sliceBytes)
    : pool_((threads == 0 ? WorkerPool::MachineCores() : threads) - 1), sliceBytes_(sliceBytes) {}

std::int32_t SplitDataCipher::SliceFor(std::int64_t bytes) const {
    if (sliceBytes_ > 0) return sliceBytes_;
    // With 8 threads, 100000 bytes give a share of 12500, rounded up to 16384 and so 7 slices; 10
    // MiB give 1.25 MiB, cut to 256 KiB and so 40 slices.
    const std::int64_t share = RoundUp((bytes + Threads() - 1) / Threads(), kSmallestSlice);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(share, kSmallestSlice, kLargestSlice));
}

std::int32_t SplitDataCipher::Start(Pass& pass, std::uint8_t* buffer, std::int32_t length, bool encrypt,
                                    CipherKind kind, SplitDataKeys& keys, int& alternation, bool checksum) {
    // Done on the calling thread before a task can see the keys. Without encrypt the keys are not
    // used, so they are left as they are.
    if (encrypt) ReadyForSharing(keys);
    return StartSlices(pass, buffer, length, encrypt, kind, &keys, alternation, checksum);
}

std::int32_t SplitDataCipher::StartSlices(Pass& pass, std::uint8_t* buffer, std::int32_t length, bool encrypt,
                                          CipherKind kind, const SplitDataKeys* keys, int& alternation,
                                          bool checksum) {
    // Reset before the early returns, so that Finish gives 0 for a pass that had nothing to do.
    pass.checksum_.store(0, std::memory_order_relaxed);
    if (length <= 0) return 0;
    const std::int32_t unit = encrypt ? UnitOf(kind) : 1;
    if (unit == 0) return 0;
    const bool autoKind = encrypt && kind == CipherKind::Auto;
    // The bytes from length up to this rounded length are encrypted and stored too, so the buffer
    // must have room for them.
    const std::int64_t processed = RoundUp(length, unit);
    const Work work = encrypt ? Work::Encrypt : Work::ChecksumOnly;
    const std::int64_t slice = SliceFor(processed);

    // Every slice's starting state comes from the plaintext before any slice changes it.
    std::vector<Slice> slices;
    slices.reserve(static_cast<std::size_t>((processed + slice - 1) / slice));
    for (std::int64_t at = 0; at < processed; at += slice) {
        Slice part;
        part.data = buffer + at;
        part.bytes = std::min(slice, processed - at);
        part.checkBytes = part.bytes;
        // The first slice goes on from the caller's state; a later one takes the low bit of the
        // first byte of the chunk just before it. This needs slices that are whole numbers of
        // chunks.
        if (autoKind) part.state = at == 0 ? alternation : buffer[at - kAutoChunk] & 1;
        slices.push_back(part);
    }
    // Must also be read before the tasks start, since they overwrite the last chunk.
    if (autoKind) alternation = buffer[processed - kAutoChunk] & 1;

    if (slices.size() == 1) {
        pass.checksum_.store(RunSlice(slices.front(), work, kind, keys, checksum), std::memory_order_relaxed);
    } else {
        for (const Slice& part : slices) {
            // part is captured by value because the vector of slices is gone once this function
            // returns, while the tasks may still be running.
            pool_.Run(pass.batch_, [&pass, keys, part, work, kind, checksum] {
                const std::uint32_t sum = RunSlice(part, work, kind, keys, checksum);
                // XOR gives the same total in whatever order the slices end.
                if (checksum) pass.checksum_.fetch_xor(sum, std::memory_order_relaxed);
            });
        }
    }
    return static_cast<std::int32_t>(processed);
}

std::uint32_t SplitDataCipher::Finish(Pass& pass) {
    pool_.Wait(pass.batch_);
    return pass.checksum_.load(std::memory_order_relaxed);
}

std::int32_t SplitDataCipher::Encrypt(std::uint8_t* buffer, std::int32_t length, CipherKind kind, SplitDataKeys& keys,
                                      int& alternation, std::uint32_t* checksum) {
    Pass pass;
    const std::int32_t stored = Start(pass, buffer, length, true, kind, keys, alternation, checksum != nullptr);
    const std::uint32_t sum = Finish(pass);
    // XOR continues the caller's running value, so one checksum can span several buffers.
    if (checksum != nullptr) *checksum ^= sum;
    return stored;
}

std::uint32_t SplitDataCipher::Checksum(const std::uint8_t* bytes, std::size_t length, std::uint32_t start) {
    // Very large buffers go in parts that a 32-bit length can describe.
    constexpr std::size_t kPart = std::size_t{1} << 30;
    // Fills the alternation parameter; without encrypt it is neither read nor changed.
    int unused = 0;
    // 2.5 GiB go as parts of 1, 1 and 0.5 GiB, one after the other. With length 0 the loop does
    // not run and start comes back unchanged.
    for (std::size_t at = 0; at < length; at += kPart) {
        Pass pass;
        const auto part = static_cast<std::int32_t>(std::min(kPart, length - at));
        // Nothing is written: the checksum alone only reads the bytes.
        StartSlices(pass, const_cast<std::uint8_t*>(bytes + at), part, false, CipherKind::Auto, nullptr, unused,
                    true);
        start ^= Finish(pass);
    }
    return start;
}

std::int32_t SplitDataCipher::Decrypt(std::uint8_t* buffer, std::int32_t length, CipherKind kind, SplitDataKeys& keys,
                                      int& alternation, std::uint32_t* checksum) {
    Pass pass;
    const std::int32_t processed = StartDecrypt(pass, buffer, length, kind, keys, alternation, checksum != nullptr);
    const std::uint32_t sum = Finish(pass);
    if (checksum != nullptr) *checksum ^= sum;
    return processed;
}

std::int32_t SplitDataCipher::StartDecrypt(Pass& pass, std::uint8_t* buffer, std::int32_t length, CipherKind kind,
                                           SplitDataKeys& keys, int& alternation, bool checksum) {
    pass.checksum_.store(0, std::memory_order_relaxed);
    const std::int32_t unit = UnitOf(kind);
    if (length <= 0) return 0;
    if (unit == 0) {
        // With no cipher to run, the stored bytes are still summed, and this is complete before
        // the return.
        if (checksum) pass.checksum_.store(Checksum(buffer, static_cast<std::size_t>(length), 0));
        return 0;
    }
    ReadyForSharing(keys);
    const std::int64_t processed = RoundUp(length, unit);
    const std::int64_t slice = SliceFor(processed);

    std::vector<Slice> slices;
    for (std::int64_t at = 0; at < processed; at += slice) {
        Slice part;
        part.data = buffer + at;
        part.bytes = std::min(slice, processed - at);
        // May exceed the slice's own bytes; RunSlice clamps it. With length 100001 rounded to
        // 100016 and slices of 16384, the last starts at 98304 with 1712 bytes, of which 1697 are
        // summed.
        part.checkBytes = std::max<std::int64_t>(0, length - at);
        slices.push_back(part);
    }
    if (slices.size() == 1) {
        // Comes before DecryptBuffer, which overwrites the stored bytes in place.
        if (checksum) pass.checksum_.store(SplitChecksum(buffer, static_cast<std::size_t>(length), 0));
        return DecryptBuffer(buffer, length, kind, keys, alternation);
    }

    const SplitDataKeys* shared = &keys;
    if (kind == CipherKind::Auto) {
        // Each chunk's cipher follows the chunk before it: the first block of every chunk, decrypted
        // both ways on the workers, gives both possible bits; the chain through them is cheap.
        const std::int64_t chunks = processed / kAutoChunk;
        std::vector<std::uint8_t> camelliaBits(static_cast<std::size_t>(chunks));
        std::vector<std::uint8_t> blowfishBits(static_cast<std::size_t>(chunks));
        WorkerPool::Batch candidates;
        for (const Slice& part : slices) {
            const std::int64_t first = (part.data - buffer) / kAutoChunk;
            // Tasks write to separate ranges of the two vectors, so they need no lock.
            pool_.Run(candidates, [&, part, first] {
                CandidateBits(*shared, part.data, part.bytes / kAutoChunk, camelliaBits.data() + first,
                              blowfishBits.data() + first);
            });
        }
        // The chain below reads both vectors, and the tasks refer to locals of this function, so
        // they must have ended here.
        pool_.Wait(candidates);
        // Kept in the pass and not in a local, as the decrypting tasks read it after this function
        // has returned.
        pass.choices_.resize(static_cast<std::size_t>(chunks));
        int state = alternation;
        for (std::size_t c = 0; c < pass.choices_.size(); ++c) {
            pass.choices_[c] = static_cast<std::uint8_t>(state);
            // Takes the bit from the cipher that really applies to chunk c. From state 0, a
            // Camellia bit of 1 makes chunk 1 Blowfish; if its Blowfish bit is 0, chunk 2 is
            // Camellia again.
            state = state == 0 ? camelliaBits[c] : blowfishBits[c];
        }
        alternation = state;
        // Done after the resize, which could move the data and leave these pointers dangling.
        for (Slice& part : slices) part.choices = pass.choices_.data() + (part.data - buffer) / kAutoChunk;
    }

    for (const Slice& part : slices) {
        pool_.Run(pass.batch_, [&pass, shared, part, kind, checksum] {
            const std::uint32_t sum = RunSlice(part, Work::Decrypt, kind, shared, checksum);
            if (checksum) pass.checksum_.fetch_xor(sum, std::memory_order_relaxed);
        });
    }
    return static_cast<std::int32_t>(processed);
}

}  // namespace quendra

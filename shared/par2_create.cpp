#include "shared/par2_create.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "shared/crc32_zeros.h"
#include "shared/gf16.h"
#include "shared/par2_packets.h"
#include "shared/par2_set.h"
#include "shared/fast_sync.h"
#include "shared/thread_start.h"
#include "shared/worker_pool.h"

namespace quendra {

namespace {

constexpr std::string_view kCreator = "Quendra";
constexpr size_t kFirstBlockBytes = 16384;
// Each stripe of the slices is coded at once into every recovery slice, in parts on every core,
// while the stripes before it are hashed and written. The ring of coded stripes of every recovery
// slice stays within kCodedBytes (and has at least two places).
constexpr int64_t kMostStripeBytes = 4 << 20;
constexpr int64_t kLeastStripeBytes = 256 << 10;
constexpr int64_t kCodedBytes = 32 << 20;
constexpr size_t kMostPlaces = 8;
constexpr size_t kPartBytes = 256 << 10;
constexpr size_t kHashBufferBytes = 1 << 20;
constexpr size_t kReadAheadChunks = 4;
// The zero bytes that fill a file's last slice: hashed from here, never read or written.
constexpr size_t kZeroBytes = 64 << 10;
const uint8_t kZeros[kZeroBytes] = {};

std::string Bytes(const Md5Digest& digest) {
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// File IDs are ordered as 128-bit little-endian numbers.
bool IdBefore(const Md5Digest& a, const Md5Digest& b) {
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

struct FileFacts {
    size_t input = 0;  // index in the caller's list
    Md5Digest id{};
    Md5Digest whole{};
    Md5Digest first{};
    std::vector<std::pair<Md5Digest, uint32_t>> slices;  // MD5 and CRC-32 of each, padded
};

int64_t SlicesOf(int64_t size, int64_t sliceSize) {
    return (size + sliceSize - 1) / sliceSize;
}

// The ID (from the first 16 KiB, the size and the name) fixes the file's place, and with it its
// slices' constants, before the coding starts.
bool IdentifyFile(Par2Io& io, const Par2InputFile& file, size_t index, FileFacts& facts) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(file.size, kFirstBlockBytes)));
    if (io.ReadAt(index, 0, buffer.data(), buffer.size()) != static_cast<int64_t>(buffer.size())) return false;
    Md5 first;
    first.Update(buffer.data(), buffer.size());
    facts.first = first.Final();
    std::string idSource = Bytes(facts.first);
    AppendLittleEndian(idSource, static_cast<uint64_t>(file.size), 8);
    idSource += file.name;
    facts.id = Md5Of(idSource);
    return true;
}

// Bytes as the system gives them, first touched by whoever fills them: a zero fill of the buffers up
// front would cost the caller tens of milliseconds of page faults under some systems.
class RawBuffer {
public:
    explicit RawBuffer(size_t size) : bytes_(new uint8_t[size]) {}
    uint8_t* data() const { return bytes_.get(); }
    uint8_t& operator[](size_t index) const { return bytes_[index]; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

std::vector<RawBuffer> RawBuffers(size_t count, size_t size) {
    std::vector<RawBuffer> buffers;
    buffers.reserve(count);
    for (size_t i = 0; i < count; ++i) buffers.emplace_back(size);
    return buffers;
}

// A file's bytes in order, read a few chunks ahead on a thread of its own while the caller hashes
// the ones before: the MD5, the longest serial work here, waits for no read.
class ReadAhead {
public:
    ReadAhead(Par2Io& io, size_t index, int64_t size, size_t chunkBytes)
        : io_(io), index_(index), size_(size), chunkBytes_(chunkBytes),
          buffers_(RawBuffers(size > static_cast<int64_t>(chunkBytes) ? kReadAheadChunks : 1, chunkBytes)) {
        // A file of one chunk is read on the caller: a thread would only add its start.
        if (buffers_.size() > 1) ownReader_ = reader_.Start([this] { ReadAll(); });
    }
    ~ReadAhead() { Stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next chunk (empty after the last); false when a read failed.
    bool Next(const uint8_t*& data, size_t& length) {
        const int64_t chunk = taken_++;
        const int64_t at = chunk * static_cast<int64_t>(chunkBytes_);
        length = static_cast<size_t>(std::clamp<int64_t>(size_ - at, 0, static_cast<int64_t>(chunkBytes_)));
        const RawBuffer& buffer = buffers_[static_cast<size_t>(chunk) % buffers_.size()];
        data = buffer.data();
        if (length == 0) return true;
        if (!ownReader_) return io_.ReadAt(index_, at, buffer.data(), length) == static_cast<int64_t>(length);
        std::unique_lock lock(mutex_);
        consumed_ = chunk;  // the chunk before is hashed: its buffer may be filled again
        changed_.notify_all();
        changed_.wait(lock, [&] { return failed_ || read_ > chunk; });
        return read_ > chunk;
    }

private:
    void ReadAll() {
        try {
            for (int64_t chunk = 0; chunk * static_cast<int64_t>(chunkBytes_) < size_; ++chunk) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopped_ || consumed_ > chunk - static_cast<int64_t>(buffers_.size()); });
                    if (stopped_) return;
                }
                const int64_t at = chunk * static_cast<int64_t>(chunkBytes_);
                const size_t length = static_cast<size_t>(std::min<int64_t>(size_ - at, static_cast<int64_t>(chunkBytes_)));
                const bool got = io_.ReadAt(index_, at, buffers_[static_cast<size_t>(chunk) % buffers_.size()].data(),
                                            length) == static_cast<int64_t>(length);
                std::lock_guard lock(mutex_);
                if (!got) {
                    failed_ = true;
                } else {
                    read_ = chunk + 1;
                }
                changed_.notify_all();
                if (!got) return;
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            failed_ = true;
            changed_.notify_all();
        }
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    Par2Io& io_;
    const size_t index_;
    const int64_t size_;
    const size_t chunkBytes_;
    std::vector<RawBuffer> buffers_;
    int64_t taken_ = 0;  // the consumer's own
    FastMutex mutex_;
    FastCondition changed_;
    int64_t read_ = 0;       // chunks read, guarded by mutex_
    int64_t consumed_ = 0;   // the first chunk not yet given up by the consumer
    bool failed_ = false;
    bool stopped_ = false;
    bool ownReader_ = false;
    JoinedThreads reader_{1};  // last: joined before the rest goes
};

// A file's MD5s, whole and per slice, in one pass on a thread of its own (unless they came with
// the file): MD5 takes its bytes one after the other and is the longest of the work. The slices'
// CRC-32s are taken by the coding.
bool HashFile(Par2Io& io, const Par2InputFile& file, const std::optional<Par2FileDigests>& given, size_t index,
              int64_t sliceSize, FileFacts& facts) {
    Par2FileDigests digests;
    if (given) {
        digests = *given;
    } else {
        ReadAhead reader(io, index, file.size, kHashBufferBytes);
        Par2FileHasher hasher(file.size, sliceSize);
        for (;;) {
            const uint8_t* data = nullptr;
            size_t length = 0;
            if (!reader.Next(data, length)) return false;
            if (length == 0) break;
            hasher.Update(data, length);
        }
        if (!hasher.Finish(digests)) return false;
    }
    if (digests.slices.size() != facts.slices.size()) return false;
    facts.whole = digests.whole;
    for (size_t s = 0; s < digests.slices.size(); ++s) facts.slices[s].first = digests.slices[s];
    return true;
}

// Coded stripes handed from the coding to the one thread that hashes them into the recovery packets'
// MD5s, in order. That hashing is the longest serial work; the coding runs up to a ring of stripes
// ahead of it, so that a part that comes late does not hold it up.
class StripeRing {
public:
    // The coding may fill turn's place once the stripe before it there is hashed; false once stopped.
    bool WaitForPlace(int64_t turn, int64_t places) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || hashed_ > turn - places; });
        return !stopped_;
    }
    void Coded(int64_t turn) { Set(coded_, turn + 1); }
    // False once stopped before the turn was coded.
    bool WaitForCoded(int64_t turn) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || coded_ > turn; });
        return coded_ > turn;
    }
    void Hashed(int64_t turn) { Set(hashed_, turn + 1); }
    bool WaitForHashed(int64_t turns) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || hashed_ >= turns; });
        return hashed_ >= turns;
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    void Set(int64_t& count, int64_t value) {
        {
            std::lock_guard lock(mutex_);
            count = value;
        }
        changed_.notify_all();
    }
    FastMutex mutex_;
    FastCondition changed_;
    int64_t coded_ = 0;
    int64_t hashed_ = 0;
    bool stopped_ = false;
};

// The packets that describe the files, in the order of their IDs.
std::string CriticalPackets(const std::vector<FileFacts>& facts, const std::vector<Par2InputFile>& files,
                            const Md5Digest& setId, const std::string& mainBody) {
    std::string critical = Par2Packet(setId, kPar2MainType, mainBody);
    for (const FileFacts& file : facts) {
        std::string body = Bytes(file.id) + Bytes(file.whole) + Bytes(file.first);
        AppendLittleEndian(body, static_cast<uint64_t>(files[file.input].size), 8);
        body += files[file.input].name;
        critical += Par2Packet(setId, kPar2FileDescriptionType, std::move(body));
        std::string checksums = Bytes(file.id);
        for (const auto& [md5, crc] : file.slices) {
            checksums += Bytes(md5);
            AppendLittleEndian(checksums, crc, 4);
        }
        critical += Par2Packet(setId, kPar2SliceChecksumType, std::move(checksums));
    }
    critical += Par2Packet(setId, kPar2CreatorType, std::string(kCreator));
    return critical;
}

}  // namespace

Par2FileHasher::Par2FileHasher(int64_t size, int64_t sliceSize)
    : size_(size), sliceSize_(sliceSize), oneSlice_(size <= sliceSize) {}

void Par2FileHasher::Update(const uint8_t* bytes, size_t length) {
    // A file of one slice has the slice's MD5 go on from the whole file's: one pass of MD5, not two.
    whole_.Update(bytes, length);
    while (length > 0 && done_ < size_) {
        const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), sliceSize_ - inSlice_));
        if (!oneSlice_) slice_.Update(bytes, take);
        bytes += take;
        length -= take;
        done_ += static_cast<int64_t>(take);
        inSlice_ += static_cast<int64_t>(take);
        if (inSlice_ == sliceSize_ || done_ == size_) EndSlice();
    }
    done_ += static_cast<int64_t>(length);  // past the end: Finish refuses
}

void Par2FileHasher::EndSlice() {
    // The last slice of a file is hashed as if zero bytes filled it up.
    Md5 padded = oneSlice_ ? whole_ : slice_;
    for (int64_t left = sliceSize_ - inSlice_; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kZeroBytes)));
        padded.Update(kZeros, n);
        left -= static_cast<int64_t>(n);
    }
    slices_.push_back(padded.Final());
    slice_ = Md5();
    inSlice_ = 0;
}

bool Par2FileHasher::Finish(Par2FileDigests& digests) {
    if (done_ != size_ || size_ <= 0 || sliceSize_ <= 0) return false;
    digests.whole = whole_.Final();
    digests.slices = std::move(slices_);
    return true;
}

std::vector<std::string> Par2FileNames(const std::string& baseName, uint32_t recoveryCount) {
    const std::string count = std::to_string(recoveryCount);
    const std::string first = std::string(count.size(), '0');
    return {baseName + ".par2", baseName + ".vol" + first + "+" + count + ".par2"};
}

int64_t Par2SliceSizeFor(const std::vector<Par2InputFile>& files) {
    int64_t largest = 4;
    for (const Par2InputFile& file : files) largest = std::max(largest, file.size);
    return (largest + 3) / 4 * 4;
}

bool CreatePar2(const std::vector<Par2InputFile>& files, int64_t sliceSize, uint32_t recoveryCount, Par2Io& io) {
    return CreatePar2(files, sliceSize, recoveryCount, io, {});
}

bool CreatePar2(const std::vector<Par2InputFile>& files, int64_t sliceSize, uint32_t recoveryCount, Par2Io& io,
                const std::vector<std::optional<Par2FileDigests>>& digests) {
    if (!digests.empty() && digests.size() != files.size()) return false;
    if (files.empty() || sliceSize <= 0 || sliceSize % 4 != 0 || recoveryCount == 0 || recoveryCount > 65535) {
        return false;
    }
    std::vector<FileFacts> facts(files.size());
    size_t sliceCount = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].size <= 0) return false;
        facts[i].input = i;
        if (!IdentifyFile(io, files[i], i, facts[i])) return false;
        facts[i].slices.resize(static_cast<size_t>(SlicesOf(files[i].size, sliceSize)));
        sliceCount += facts[i].slices.size();
        if (sliceCount > Par2Limits::kMostSlices) return false;
    }
    std::sort(facts.begin(), facts.end(), [](const FileFacts& a, const FileFacts& b) { return IdBefore(a.id, b.id); });
    std::string mainBody;
    AppendLittleEndian(mainBody, static_cast<uint64_t>(sliceSize), 8);
    AppendLittleEndian(mainBody, files.size(), 4);
    for (const FileFacts& file : facts) mainBody += Bytes(file.id);
    const Md5Digest setId = Md5Of(mainBody);
    // The hashes only change the packets' contents, not their sizes: the volume's recovery packets
    // have their places before the hashes are known.
    const int64_t criticalBytes = static_cast<int64_t>(CriticalPackets(facts, files, setId, mainBody).size());

    // Each file's MD5s on a thread of their own, while the coding reads the same files on the other cores.
    // Threads start slowly under some systems: the longest work, the MD5s, gets its threads first.
    WorkerPool hashPool(static_cast<unsigned>(std::min<size_t>(facts.size(), WorkerPool::MachineCores())));
    std::unique_ptr<bool[]> hashed(new bool[facts.size()]());
    WorkerPool::Batch hashing;
    for (size_t h = 0; h < facts.size(); ++h) {
        hashPool.Run(hashing, [&, h] {
            FileFacts& file = facts[h];
            try {
                hashed[h] = HashFile(io, files[file.input], digests.empty() ? std::nullopt : digests[file.input], file.input,
                                     sliceSize, file);
            } catch (...) {
                hashed[h] = false;
            }
        });
    }
    auto write = [&](int output, int64_t offset, const std::string& bytes) {
        return io.WriteAt(output, offset, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };

    // The volume: after the described packets, one recovery packet per exponent, each a header, the
    // exponent and a slice of coded data. Their data are made a stripe at a time for all of them.
    const int64_t packetBytes = static_cast<int64_t>(kPar2HeaderBytes) + 4 + sliceSize;
    const auto packetAt = [&](uint32_t e) { return criticalBytes + e * packetBytes; };
    std::vector<Md5> packetHashes(recoveryCount);
    for (uint32_t e = 0; e < recoveryCount; ++e) {
        std::string exponent;
        AppendLittleEndian(exponent, e, 4);
        packetHashes[e].Update(setId.data(), setId.size());
        packetHashes[e].Update(kPar2RecoverySliceType.data(), kPar2RecoverySliceType.size());
        packetHashes[e].Update(exponent.data(), exponent.size());
        if (!write(1, packetAt(e) + static_cast<int64_t>(kPar2HeaderBytes), exponent)) return false;
    }
    // Input slices in the order of the main packet's files, each with its constant's log.
    struct InputSlice {
        size_t input;
        int64_t offset;
        int64_t size;
        uint32_t log;
    };
    std::vector<InputSlice> slices;
    const std::vector<uint32_t> logs = Par2ConstantLogs(sliceCount);
    for (const FileFacts& file : facts) {
        for (size_t s = 0; s < file.slices.size(); ++s) {
            const int64_t offset = static_cast<int64_t>(s) * sliceSize;
            slices.push_back({file.input, offset, std::min(sliceSize, files[file.input].size - offset),
                              logs[slices.size()]});
        }
    }
    const int64_t stripeBytes = std::clamp<int64_t>(kCodedBytes / (2 * static_cast<int64_t>(recoveryCount)) / 4 * 4,
                                                    kLeastStripeBytes, kMostStripeBytes);
    const size_t stripe = static_cast<size_t>(std::min(sliceSize, stripeBytes));
    const int64_t turns = (sliceSize + static_cast<int64_t>(stripe) - 1) / static_cast<int64_t>(stripe);
    const size_t partsPerStripe = (stripe + kPartBytes - 1) / kPartBytes;
    // The CRC-32 of each part of each input slice, as the coding read it: joined in order at the end.
    std::vector<std::vector<uint32_t>> partCrcs(slices.size(), std::vector<uint32_t>(static_cast<size_t>(turns) * partsPerStripe));
    // Up to the ring's places of coded stripes of every recovery slice, within kCodedBytes.
    const size_t places = std::clamp<size_t>(static_cast<size_t>(kCodedBytes) / (recoveryCount * stripe), 2, kMostPlaces);
    std::vector<std::vector<RawBuffer>> coded;
    for (size_t place = 0; place < places; ++place) coded.push_back(RawBuffers(recoveryCount, stripe));
    // One read buffer per part of a stripe: a stripe's parts are done before the next stripe's start.
    const std::vector<RawBuffer> inputs = RawBuffers(partsPerStripe, kPartBytes);
    std::atomic<bool> failed{false};
    auto stripeLength = [&](int64_t turn) {
        return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(stripe), sliceSize - turn * static_cast<int64_t>(stripe)));
    };
    auto hashStripe = [&](int64_t turn) {
        const auto& in = coded[static_cast<size_t>(turn) % places];
        for (uint32_t e = 0; e < recoveryCount; ++e) packetHashes[e].Update(in[e].data(), stripeLength(turn));
    };
    StripeRing ring;
    JoinedThreads hasher(1);
    // Every way out stops the ring before the hasher is joined.
    struct StopRing {
        StripeRing& ring;
        ~StopRing() { ring.Stop(); }
    } stopRing{ring};
    const bool ownHasher = hasher.Start([&] {
        try {
            for (int64_t turn = 0; turn < turns && ring.WaitForCoded(turn); ++turn) {
                hashStripe(turn);
                ring.Hashed(turn);
            }
        } catch (...) {
            failed = true;
            ring.Stop();
        }
    });
    WorkerPool pool(WorkerPool::MachineCores());
    // Each part reads its stretch of every input slice itself, so that the reads run on every core too.
    auto codeStripe = [&](WorkerPool::Batch& batch, std::vector<RawBuffer>& out, int64_t turn, size_t length) {
        const int64_t at = turn * static_cast<int64_t>(stripe);
        for (size_t part = 0; part < length; part += kPartBytes) {
            const size_t partBytes = std::min(kPartBytes, length - part);
            const size_t partIndex = static_cast<size_t>(turn) * partsPerStripe + part / kPartBytes;
            pool.Run(batch, [&, at, part, partBytes, partIndex] {
                try {
                    for (const RawBuffer& data : out) std::fill_n(data.data() + part, partBytes, 0);
                    const RawBuffer& input = inputs[part / kPartBytes];
                    const int64_t from = at + static_cast<int64_t>(part);
                    for (size_t s = 0; s < slices.size(); ++s) {
                        const InputSlice& slice = slices[s];
                        if (from >= slice.size) continue;  // the zero bytes after a file's end add nothing
                        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(partBytes), slice.size - from));
                        if (io.ReadAt(slice.input, slice.offset + from, input.data(), want) != static_cast<int64_t>(want)) {
                            failed = true;
                            return;
                        }
                        partCrcs[s][partIndex] = Crc32(0, input.data(), want);
                        if (want % 2 != 0) input[want] = 0;
                        for (uint32_t e = 0; e < recoveryCount; ++e) {
                            const uint16_t factor =
                                Gf16::Exp(static_cast<uint32_t>(static_cast<uint64_t>(slice.log) * e % 65535));
                            Gf16MultiplyAdd(out[e].data() + part, input.data(), want + want % 2, factor);
                        }
                    }
                } catch (...) {
                    failed = true;
                }
            });
        }
    };
    // Each stripe is written by the pool while the next one is coded: the writes stay off the caller,
    // which hands the stripes to the hasher.
    auto writeStripe = [&](WorkerPool::Batch& batch, int64_t turn) {
        pool.Run(batch, [&, turn] {
            try {
                const auto& in = coded[static_cast<size_t>(turn) % places];
                for (uint32_t e = 0; e < recoveryCount; ++e) {
                    const int64_t at = packetAt(e) + static_cast<int64_t>(kPar2HeaderBytes) + 4 + turn * static_cast<int64_t>(stripe);
                    if (!io.WriteAt(1, at, in[e].data(), stripeLength(turn))) {
                        failed = true;
                        return;
                    }
                }
            } catch (...) {
                failed = true;
            }
        });
    };
    for (int64_t turn = 0; turn <= turns; ++turn) {
        // A place is free again once its stripe is hashed; its write was waited for a turn later.
        if (turn < turns && !ring.WaitForPlace(turn, static_cast<int64_t>(places))) return false;
        {
            WorkerPool::Batch batch;
            if (turn < turns) codeStripe(batch, coded[static_cast<size_t>(turn) % places], turn, stripeLength(turn));
            if (turn > 0) writeStripe(batch, turn - 1);
            pool.Wait(batch);
        }
        if (failed) return false;
        if (turn == turns) break;
        ring.Coded(turn);
        if (!ownHasher) {
            hashStripe(turn);
            ring.Hashed(turn);
        }
    }
    if (!ring.WaitForHashed(turns) || failed) return false;
    hashPool.Wait(hashing);
    for (size_t h = 0; h < facts.size(); ++h) {
        if (!hashed[h]) return false;
    }
    // Each slice's CRC-32: its parts' joined, then carried over the zero bytes that fill it up.
    for (size_t s = 0, next = 0; next < facts.size(); ++next) {
        for (auto& [md5, crc] : facts[next].slices) {
            const InputSlice& slice = slices[s];
            uint32_t joined = 0;
            for (int64_t turn = 0; turn < turns; ++turn) {
                for (size_t part = 0; part < partsPerStripe; ++part) {
                    const int64_t from = turn * static_cast<int64_t>(stripe) + static_cast<int64_t>(part * kPartBytes);
                    const int64_t end = std::min<int64_t>(turn * static_cast<int64_t>(stripe) + static_cast<int64_t>(stripeLength(turn)),
                                                          from + static_cast<int64_t>(kPartBytes));
                    if (from >= slice.size || from >= end) continue;
                    const int64_t length = std::min(end, slice.size) - from;
                    joined = Crc32Join(joined, partCrcs[s][static_cast<size_t>(turn) * partsPerStripe + part],
                                       static_cast<uint64_t>(length));
                }
            }
            crc = Crc32OverZeros(joined, static_cast<uint64_t>(sliceSize - slice.size));
            ++s;
        }
    }
    const std::string critical = CriticalPackets(facts, files, setId, mainBody);
    if (!write(0, 0, critical) || !write(1, 0, critical)) return false;
    for (uint32_t e = 0; e < recoveryCount; ++e) {
        const std::string header =
            Par2PacketHeader(packetHashes[e].Final(), setId, kPar2RecoverySliceType, static_cast<uint64_t>(4 + sliceSize));
        if (!write(1, packetAt(e), header)) return false;
    }
    return true;
}

}  // namespace quendra

#include "shared/par2_create.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

#include "shared/gf16.h"
#include "shared/par2_packets.h"
#include "shared/worker_pool.h"

namespace quendra {

namespace {

constexpr std::string_view kCreator = "Quendra";
constexpr size_t kFirstBlockBytes = 16384;
// Each stretch of the slices is coded at once into every recovery slice, in parts on every core.
constexpr int64_t kStripeBytes = 4 << 20;
constexpr size_t kPartBytes = 256 << 10;

// The log of input slice n's constant: the n-th number that shares no factor with 65535.
std::vector<uint32_t> ConstantLogs(size_t count) {
    std::vector<uint32_t> logs;
    for (uint32_t n = 1; logs.size() < count && n < 65535; ++n) {
        if (std::gcd(n, 65535u) == 1) logs.push_back(n);
    }
    return logs;
}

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

bool HashFile(Par2Io& io, const Par2InputFile& file, size_t index, int64_t sliceSize, FileFacts& facts) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(sliceSize, kStripeBytes)));
    Md5 whole, first, slice;
    uint32_t crc = 0;
    int64_t inSlice = 0;
    for (int64_t offset = 0; offset < file.size;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>({file.size - offset, sliceSize - inSlice,
                                                                   static_cast<int64_t>(buffer.size())}));
        const int64_t got = io.ReadAt(index, offset, buffer.data(), want);
        if (got != static_cast<int64_t>(want)) return false;
        whole.Update(buffer.data(), want);
        if (offset < static_cast<int64_t>(kFirstBlockBytes)) {
            first.Update(buffer.data(), std::min<size_t>(want, kFirstBlockBytes - static_cast<size_t>(offset)));
        }
        slice.Update(buffer.data(), want);
        crc = Crc32(crc, buffer.data(), want);
        offset += static_cast<int64_t>(want);
        inSlice += static_cast<int64_t>(want);
        if (inSlice == sliceSize || offset == file.size) {
            // The last slice of a file is hashed as if zero bytes filled it up.
            std::fill(buffer.begin(), buffer.end(), 0);
            for (int64_t pad = sliceSize - inSlice; pad > 0;) {
                const size_t n = static_cast<size_t>(std::min<int64_t>(pad, static_cast<int64_t>(buffer.size())));
                slice.Update(buffer.data(), n);
                crc = Crc32(crc, buffer.data(), n);
                pad -= static_cast<int64_t>(n);
            }
            facts.slices.emplace_back(slice.Final(), crc);
            crc = 0;
            inSlice = 0;
        }
    }
    facts.whole = whole.Final();
    facts.first = first.Final();
    std::string idSource = Bytes(facts.first);
    AppendLittleEndian(idSource, static_cast<uint64_t>(file.size), 8);
    idSource += file.name;
    facts.id = Md5Of(idSource);
    return true;
}

}  // namespace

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
    if (files.empty() || sliceSize <= 0 || sliceSize % 4 != 0 || recoveryCount == 0 || recoveryCount > 65535) {
        return false;
    }
    WorkerPool pool(WorkerPool::MachineCores());
    std::vector<FileFacts> facts(files.size());
    // Each file's hashes on a thread of its own: MD5 takes its bytes one after the other.
    std::unique_ptr<bool[]> hashed(new bool[files.size()]());
    {
        WorkerPool::Batch batch;
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].size <= 0) return false;
            facts[i].input = i;
            pool.Run(batch, [&, i] {
                try {
                    hashed[i] = HashFile(io, files[i], i, sliceSize, facts[i]);
                } catch (const std::bad_alloc&) {
                    hashed[i] = false;
                }
            });
        }
        pool.Wait(batch);
    }
    size_t sliceCount = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!hashed[i]) return false;
        sliceCount += facts[i].slices.size();
    }
    if (sliceCount > Par2Limits::kMostSlices) return false;
    std::sort(facts.begin(), facts.end(), [](const FileFacts& a, const FileFacts& b) { return IdBefore(a.id, b.id); });

    std::string mainBody;
    AppendLittleEndian(mainBody, static_cast<uint64_t>(sliceSize), 8);
    AppendLittleEndian(mainBody, files.size(), 4);
    for (const FileFacts& file : facts) mainBody += Bytes(file.id);
    const Md5Digest setId = Md5Of(mainBody);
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
    auto write = [&](int output, int64_t offset, const std::string& bytes) {
        return io.WriteAt(output, offset, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    if (!write(0, 0, critical) || !write(1, 0, critical)) return false;

    // The volume: after the described packets, one recovery packet per exponent, each a header, the
    // exponent and a slice of coded data. Their data are made a stripe at a time for all of them.
    const int64_t packetBytes = static_cast<int64_t>(kPar2HeaderBytes) + 4 + sliceSize;
    const auto packetAt = [&](uint32_t e) { return static_cast<int64_t>(critical.size()) + e * packetBytes; };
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
    const std::vector<uint32_t> logs = ConstantLogs(sliceCount);
    for (const FileFacts& file : facts) {
        for (size_t s = 0; s < file.slices.size(); ++s) {
            const int64_t offset = static_cast<int64_t>(s) * sliceSize;
            slices.push_back({file.input, offset, std::min(sliceSize, files[file.input].size - offset),
                              logs[slices.size()]});
        }
    }
    const size_t stripe = static_cast<size_t>(std::min(sliceSize, kStripeBytes));
    std::vector<uint8_t> input(stripe);
    std::vector<std::vector<uint8_t>> coded(recoveryCount, std::vector<uint8_t>(stripe));
    for (int64_t at = 0; at < sliceSize; at += static_cast<int64_t>(stripe)) {
        const size_t length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(stripe), sliceSize - at));
        for (auto& data : coded) std::fill(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length), 0);
        for (const InputSlice& slice : slices) {
            if (at >= slice.size) continue;  // the zero bytes after a file's end add nothing
            const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), slice.size - at));
            if (io.ReadAt(slice.input, slice.offset + at, input.data(), want) != static_cast<int64_t>(want)) {
                return false;
            }
            std::fill(input.begin() + static_cast<std::ptrdiff_t>(want), input.begin() + static_cast<std::ptrdiff_t>(length), 0);
            WorkerPool::Batch batch;
            for (size_t part = 0; part < length; part += kPartBytes) {
                const size_t partBytes = std::min(kPartBytes, length - part);
                pool.Run(batch, [&, part, partBytes] {
                    for (uint32_t e = 0; e < recoveryCount; ++e) {
                        const uint16_t factor =
                            Gf16::Exp(static_cast<uint32_t>(static_cast<uint64_t>(slice.log) * e % 65535));
                        Gf16MultiplyAdd(coded[e].data() + part, input.data() + part, partBytes, factor);
                    }
                });
            }
            pool.Wait(batch);
        }
        for (uint32_t e = 0; e < recoveryCount; ++e) {
            packetHashes[e].Update(coded[e].data(), length);
            if (!io.WriteAt(1, packetAt(e) + static_cast<int64_t>(kPar2HeaderBytes) + 4 + at, coded[e].data(), length)) {
                return false;
            }
        }
    }
    for (uint32_t e = 0; e < recoveryCount; ++e) {
        const std::string header =
            Par2PacketHeader(packetHashes[e].Final(), setId, kPar2RecoverySliceType, static_cast<uint64_t>(4 + sliceSize));
        if (!write(1, packetAt(e), header)) return false;
    }
    return true;
}

}  // namespace quendra

/*
 * Scans PAR2 sources for sound packets and puts one consistent set together from them. The packets
 * of all sources go into one list first, so that a description in one file meets recovery slices
 * in another; the set id tells which belong together. Each main packet that parses is then tried
 * in turn, until one yields a set in which every file has a description and the slice checks its
 * size calls for. Recovery data stay in their source and are kept as source index and offset, so
 * later reads need the sources in the same order and unchanged.
 */
#include "shared/par2_set.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "shared/par2_create.h"

namespace quendra {

namespace {

constexpr std::string_view kMagic{"PAR2\0PKT", 8};
// Both the step of the search for a magic and the piece in which recovery data are hashed.
constexpr size_t kScanBytes = 1 << 20;
// Packets other than recovery slices are read whole; larger ones are not of a set we can use.
constexpr uint64_t kMostDescriptionBytes = 64u << 20;
constexpr size_t kIdBytes = 16;

// The first byte is the lowest: 00 01 reads as 256.
uint64_t LittleEndian(std::string_view bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

// Copies 16 bytes whatever the view's length, so callers check the size first.
Md5Digest DigestAt(std::string_view bytes) {
    Md5Digest digest{};
    std::memcpy(digest.data(), bytes.data(), digest.size());
    return digest;
}

// A short read counts as a failure, since callers ask for bytes inside the source's size.
bool ReadWhole(Par2Source& source, int64_t offset, uint8_t* buffer, size_t length) {
    return source.ReadAt(offset, buffer, length) == static_cast<int64_t>(length);
}

// A packet that passed the scan. A recovery slice leaves body empty and fills the recovery fields,
// the others the reverse.
struct FoundPacket {
    size_t source = 0;
    Md5Digest setId{};
    std::string type;
    std::string body;             // all but recovery slices
    int64_t recoveryData = -1;    // file offset of a recovery slice's data
    uint64_t recoveryBytes = 0;
    uint32_t exponent = 0;
};

// A recovery packet's MD5 is taken as its data pass, so that a slice is never held whole.
bool RecoveryPacketSound(Par2Source& source, int64_t at, uint64_t length, const uint8_t* header) {
    Md5 hash;
    std::vector<uint8_t> buffer(kScanBytes);
    // The packet's MD5 covers everything from the set id at 32 on, and is itself stored at 16.
    for (uint64_t done = 32; done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
        if (!ReadWhole(source, at + static_cast<int64_t>(done), buffer.data(), n)) return false;
        hash.Update(buffer.data(), n);
        done += n;
    }
    const Md5Digest digest = hash.Final();
    return std::memcmp(digest.data(), header + 16, digest.size()) == 0;
}

// Every sound packet of the source, in order; a damaged stretch is passed over to the next magic.
void ScanSource(Par2Source& source, size_t sourceIndex, Par2Reading reading, std::vector<FoundPacket>& found) {
    const int64_t size = source.Size();
    // The extra header length lets a header that begins in the last bytes of a step still be seen
    // whole.
    std::vector<uint8_t> window(kScanBytes + kPar2HeaderBytes);
    int64_t at = 0;
    while (size > 0 && at + static_cast<int64_t>(kPar2HeaderBytes) <= size) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(window.size()), size - at));
        // A failed read ends this source, but the packets found so far are kept.
        if (!ReadWhole(source, at, window.data(), n)) return;
        const std::string_view bytes(reinterpret_cast<const char*>(window.data()), n);
        const size_t magic = bytes.find(kMagic);
        if (magic == std::string_view::npos || magic + kPar2HeaderBytes > n) {
            if (at + static_cast<int64_t>(n) >= size) return;
            // The last 63 bytes are looked at again. A magic whose header did not fit begins
            // there, so none is lost between two windows.
            at += static_cast<int64_t>(n - kPar2HeaderBytes + 1);  // a magic cut at the end is seen next time
            continue;
        }
        const int64_t packetAt = at + static_cast<int64_t>(magic);
        const uint8_t* header = window.data() + magic;
        const uint64_t length = LittleEndian(bytes.substr(magic + 8, 8));
        const std::string type(bytes.substr(magic + 48, 16));
        // Measured against the rest of the source and not the window, as a packet may be far
        // longer than the window.
        const bool fits = length >= kPar2HeaderBytes && length % 4 == 0 &&
                          length <= static_cast<uint64_t>(size - packetAt);
        bool sound = false;
        FoundPacket packet;
        packet.source = sourceIndex;
        packet.setId = DigestAt(bytes.substr(magic + 32, kIdBytes));
        packet.type = type;
        // The four bytes more are the exponent, which stands before the data.
        if (fits && type == kPar2RecoverySliceType && length >= kPar2HeaderBytes + 4) {
            uint8_t exponent[4];
            sound = ReadWhole(source, packetAt + static_cast<int64_t>(kPar2HeaderBytes), exponent, 4) &&
                    (reading == Par2Reading::Descriptions || RecoveryPacketSound(source, packetAt, length, header));
            packet.exponent = static_cast<uint32_t>(LittleEndian({reinterpret_cast<const char*>(exponent), 4}));
            packet.recoveryData = packetAt + static_cast<int64_t>(kPar2HeaderBytes) + 4;
            packet.recoveryBytes = length - kPar2HeaderBytes - 4;
        } else if (fits && length <= kMostDescriptionBytes) {
            std::string whole(static_cast<size_t>(length), '\0');
            if (ReadWhole(source, packetAt, reinterpret_cast<uint8_t*>(whole.data()), whole.size())) {
                const std::vector<Par2PacketView> views = ReadPar2Packets(whole);
                // A damaged packet may hold a smaller sound one in its body, which the reader
                // would return. Only a view that fills all the bytes is this packet itself.
                if (views.size() == 1 && views[0].body.size() + kPar2HeaderBytes == whole.size()) {
                    sound = true;
                    packet.body = std::string(views[0].body);
                }
            }
        }
        if (sound) {
            found.push_back(std::move(packet));
            // Skips the body, so recovery data that happen to contain a magic are not searched.
            at = packetAt + static_cast<int64_t>(length);
        } else {
            at = packetAt + 4;
        }
    }
}

struct MainPacket {
    int64_t sliceSize = 0;
    // In the order of the main packet, which later numbers the slices and so fixes their
    // constants.
    std::vector<Md5Digest> fileIds;
};

std::optional<MainPacket> ParseMain(const FoundPacket& packet) {
    const std::string_view body = packet.body;
    // Eight bytes of slice size and four of file count come before the ids.
    if (body.size() < 12) return std::nullopt;
    if (Md5Of(body) != packet.setId) return std::nullopt;  // the set id is the main body's MD5
    MainPacket main;
    const uint64_t sliceSize = LittleEndian(body.substr(0, 8));
    const uint64_t count = LittleEndian(body.substr(8, 4));
    // The upper bound keeps the size positive as int64_t and leaves room for the sums made with
    // it.
    if (sliceSize == 0 || sliceSize % 4 != 0 || sliceSize > (uint64_t{1} << 62)) return std::nullopt;
    // Dividing avoids an overflow in count times 16. A body of 60 bytes has room for 3 ids: a
    // count of 2 passes and the third id is ignored, a count of 4 is refused.
    if (count == 0 || count > Par2Limits::kMostSlices || (body.size() - 12) / kIdBytes < count) return std::nullopt;
    main.sliceSize = static_cast<int64_t>(sliceSize);
    for (size_t i = 0; i < count; ++i) main.fileIds.push_back(DigestAt(body.substr(12 + i * kIdBytes, kIdBytes)));
    // Sorted in a copy, since the order of fileIds must stay. An id given twice would leave its
    // second file without a description, as the map in Assemble keeps one place for each id.
    std::vector<Md5Digest> sorted = main.fileIds;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
    return main;
}

// A name as the description carries it: the zero bytes that pad it to a multiple of 4 are not part of it.
std::string DescribedName(std::string_view bytes) {
    // "ab.txt" with two zero bytes gives "ab.txt"; nothing but zero bytes gives an empty name.
    const size_t end = bytes.find_last_not_of('\0');
    return std::string(end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1));
}

// Fills the set from the packets with this id. Nothing is returned unless each file is fully
// described, while missing recovery slices do not matter here.
std::optional<Par2Set> Assemble(const MainPacket& main, const Md5Digest& setId, const std::vector<FoundPacket>& found) {
    Par2Set set;
    set.sliceSize = main.sliceSize;
    std::map<Md5Digest, size_t> index;
    for (size_t i = 0; i < main.fileIds.size(); ++i) {
        index.emplace(main.fileIds[i], i);
        set.files.emplace_back().id = main.fileIds[i];
    }
    // The first packet for a file counts and repeats are passed over; without this a second list
    // of checks would be appended to the first.
    std::vector<bool> described(set.files.size()), checked(set.files.size());
    std::vector<bool> exponents;
    for (const FoundPacket& packet : found) {
        if (packet.setId != setId) continue;
        const std::string_view body = packet.body;
        // The file id stands at 0, the size at 48 and the name from 56 on.
        if (packet.type == kPar2FileDescriptionType && body.size() >= 56) {
            const auto file = index.find(DigestAt(body.substr(0, kIdBytes)));
            const uint64_t size = LittleEndian(body.substr(48, 8));
            if (file == index.end() || described[file->second] || size > (uint64_t{1} << 62)) continue;
            Par2File& entry = set.files[file->second];
            entry.size = static_cast<int64_t>(size);
            entry.name = DescribedName(body.substr(56));
            described[file->second] = true;
        } else if (packet.type == kPar2SliceChecksumType && body.size() >= kIdBytes && (body.size() - kIdBytes) % 20 == 0) {
            const auto file = index.find(DigestAt(body.substr(0, kIdBytes)));
            if (file == index.end() || checked[file->second]) continue;
            std::vector<Par2SliceCheck>& slices = set.files[file->second].slices;
            for (size_t at = kIdBytes; at < body.size(); at += 20) {
                slices.push_back({DigestAt(body.substr(at, 16)), static_cast<uint32_t>(LittleEndian(body.substr(at + 16, 4)))});
            }
            checked[file->second] = true;
        } else if (packet.type == kPar2RecoverySliceType && packet.recoveryBytes == static_cast<uint64_t>(main.sliceSize) &&
                   packet.exponent < 65535) {
            if (exponents.size() <= packet.exponent) exponents.resize(packet.exponent + 1);
            // Two recovery slices with one exponent are the same equation, and a repair using both
            // would find no inverse.
            if (exponents[packet.exponent]) continue;
            exponents[packet.exponent] = true;
            set.recovery.push_back({packet.source, packet.recoveryData, packet.exponent});
        }
    }
    size_t slices = 0;
    for (size_t i = 0; i < set.files.size(); ++i) {
        const Par2File& file = set.files[i];
        // An empty file has no slices and so needs no checksum packet.
        if (!described[i] || (file.size > 0 && !checked[i])) return std::nullopt;
        // Rounds up: 10 bytes in slices of 4 give 13 / 4 = 3, and 0 bytes give 0. Both sizes are
        // at most 2^62, so the sum cannot overflow.
        const uint64_t wanted = (static_cast<uint64_t>(file.size) + static_cast<uint64_t>(main.sliceSize) - 1) /
                                static_cast<uint64_t>(main.sliceSize);
        if (wanted != file.slices.size()) return std::nullopt;
        slices += file.slices.size();
    }
    // There are just as many constants as this limit, so every slice can have one of its own.
    if (slices > Par2Limits::kMostSlices) return std::nullopt;
    return set;
}

}  // namespace

size_t Par2Set::SliceCount() const {
    size_t count = 0;
    for (const Par2File& file : files) count += file.slices.size();
    return count;
}

// Takes the numbers that share no factor with 65535 = 3 * 5 * 17 * 257, beginning 1, 2, 4, 7, 8,
// 11. There are 32768 below 65535, and a larger count gets a shorter list.
std::vector<uint32_t> Par2ConstantLogs(size_t count) {
    std::vector<uint32_t> logs;
    for (uint32_t n = 1; logs.size() < count && n < 65535; ++n) {
        if (std::gcd(n, 65535u) == 1) logs.push_back(n);
    }
    return logs;
}

std::optional<Par2Set> ReadPar2Set(const std::vector<Par2Source*>& sources, Par2Reading reading) {
    std::vector<FoundPacket> found;
    for (size_t s = 0; s < sources.size(); ++s) ScanSource(*sources[s], s, reading, found);
    // The first main packet that holds together decides the set; the others describe it again.
    for (const FoundPacket& packet : found) {
        if (packet.type != kPar2MainType) continue;
        const std::optional<MainPacket> main = ParseMain(packet);
        if (!main) continue;
        // A main packet whose set is incomplete does not end the search; a later one may belong to
        // another set that is whole.
        if (std::optional<Par2Set> set = Assemble(*main, packet.setId, found)) return set;
    }
    return std::nullopt;
}

}  // namespace quendra

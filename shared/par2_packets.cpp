/*
 * Builds PAR2 packets as byte strings, finds them again in a run of bytes, and computes the MD5
 * and CRC-32 that packets and slices are checked with. Builder and reader share one layout: magic
 * at 0, length at 8, MD5 at 16, set id at 32, type at 48, body from 64 on. The MD5 covers the
 * bytes from 32 on, so a packet's padded body must be final before its header can be made. The
 * reader hands out views into the caller's bytes, which must outlive them.
 */
#include "shared/par2_packets.h"

#include <algorithm>
#include <cstring>

#ifdef QUENDRA_CRC32_PCLMUL
#include "shared/cpu_features.h"
#include "shared/crc32_pclmul.h"
#endif

namespace quendra {

namespace {

// The length is given because the literal holds a zero byte, at which a plain C string would end.
constexpr std::string_view kMagic{"PAR2\0PKT", 8};

uint64_t ReadLittleEndian(std::string_view bytes) {
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

// Eight tables: eight bytes a step, where one table takes one (every slice of a set is checked).
struct CrcTable {
    // entries[t][n] is the remainder of byte n followed by t zero bytes, so that eight bytes can
    // be looked up apart and joined by XOR.
    uint32_t entries[8][256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n) {
            for (int t = 1; t < 8; ++t) entries[t][n] = entries[0][entries[t - 1][n] & 0xFF] ^ (entries[t - 1][n] >> 8);
        }
    }
};

}  // namespace

// Starts the state afresh, so the same object can hash another message.
Md5Digest Md5::Final() {
    Md5Digest digest{};
    MD5_Final(digest.data(), &state_);
    MD5_Init(&state_);
    return digest;
}

Md5Digest Md5Of(std::string_view bytes) {
    Md5 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Final();
}

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length) {
#ifdef QUENDRA_CRC32_PCLMUL
    // Shorter runs stay with the table: the folding has its set-up and its own tail.
    static const bool folded = ProcessorFeatures().pclmul;
    if (folded && length >= 256) return Crc32Folded(crc, bytes, length);
#endif
    // Built on the first call that gets here; C++ makes the initialisation of a local static
    // thread-safe, which matters as slices are checked on several threads.
    static const CrcTable table;
    const auto& t = table.entries;
    // This inversion undoes the one at the return, so a run cut in two gives the same CRC as the
    // whole; with length 0 crc comes back unchanged.
    crc = ~crc;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // The running CRC touches the next four bytes alone. The first byte has seven more after
        // it in the step and so takes table 7, the last takes table 0.
        const uint32_t low = crc ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
              t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
    }
    for (; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void AppendLittleEndian(std::string& bytes, uint64_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

std::string Par2PacketHeader(const Md5Digest& packetHash, const Md5Digest& setId, std::string_view type,
                             uint64_t bodyBytes) {
    std::string header(kMagic);
    // The length field counts the header too: a body of 100 bytes gives 164.
    AppendLittleEndian(header, kPar2HeaderBytes + bodyBytes, 8);
    header.append(reinterpret_cast<const char*>(packetHash.data()), packetHash.size());
    header.append(reinterpret_cast<const char*>(setId.data()), setId.size());
    header.append(type);
    return header;
}

std::string Par2Packet(const Md5Digest& setId, std::string_view type, std::string body) {
    // Padding comes before hashing, since MD5 and length both cover it: 5 bytes become 8, and 8
    // stay 8.
    body.resize((body.size() + 3) / 4 * 4, '\0');
    Md5 hash;
    hash.Update(setId.data(), setId.size());
    hash.Update(type.data(), type.size());
    hash.Update(body.data(), body.size());
    return Par2PacketHeader(hash.Final(), setId, type, body.size()) + body;
}

std::vector<Par2PacketView> ReadPar2Packets(std::string_view bytes) {
    std::vector<Par2PacketView> packets;
    size_t at = 0;
    while (at + kPar2HeaderBytes <= bytes.size()) {
        const size_t found = bytes.find(kMagic, at);
        if (found == std::string_view::npos || found + kPar2HeaderBytes > bytes.size()) break;
        const uint64_t length = ReadLittleEndian(bytes.substr(found + 8, 8));
        // The lower bound comes first so that the subtractions below cannot wrap; comparing with
        // what is left, instead of adding to found, keeps a huge length from overflowing.
        const bool fits = length >= kPar2HeaderBytes && length % 4 == 0 && length <= bytes.size() - found;
        if (fits) {
            const std::string_view covered = bytes.substr(found + 32, static_cast<size_t>(length) - 32);
            const Md5Digest hash = Md5Of(covered);
            if (std::memcmp(hash.data(), bytes.data() + found + 16, hash.size()) == 0) {
                Par2PacketView packet;
                std::memcpy(packet.setId.data(), bytes.data() + found + 32, packet.setId.size());
                packet.type = bytes.substr(found + 48, 16);
                packet.body = bytes.substr(found + kPar2HeaderBytes, static_cast<size_t>(length) - kPar2HeaderBytes);
                packets.push_back(packet);
                // Going on behind the packet keeps a magic inside its body from being taken for a
                // packet.
                at = found + static_cast<size_t>(length);
                continue;
            }
        }
        // Four bytes can be passed at once, as no second magic can begin within the first four
        // bytes of one.
        at = found + 4;  // not a sound packet: look for the next magic after this one
    }
    return packets;
}

}  // namespace quendra

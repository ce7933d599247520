// The packets of PAR2 recovery files (a 64-byte header with the packet's MD5, then a body) and the
// hashes they carry. Pure functions over bytes; the reader takes outside input and checks it all.
#pragma once

#include <openssl/md5.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendra {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
public:
    Md5() { MD5_Init(&state_); }
    void Update(const void* bytes, size_t length) { MD5_Update(&state_, bytes, length); }
    Md5Digest Final();

private:
    MD5_CTX state_;
};
Md5Digest Md5Of(std::string_view bytes);

// CRC-32 (the polynomial of zip), carried from block to block; start with 0.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length);

// The 16-byte packet types.
inline constexpr std::string_view kPar2MainType{"PAR 2.0\0Main\0\0\0\0", 16};
inline constexpr std::string_view kPar2FileDescriptionType{"PAR 2.0\0FileDesc", 16};
inline constexpr std::string_view kPar2SliceChecksumType{"PAR 2.0\0IFSC\0\0\0\0", 16};
inline constexpr std::string_view kPar2RecoverySliceType{"PAR 2.0\0RecvSlic", 16};
inline constexpr std::string_view kPar2CreatorType{"PAR 2.0\0Creator\0", 16};
inline constexpr size_t kPar2HeaderBytes = 64;

void AppendLittleEndian(std::string& bytes, uint64_t value, int byteCount);

// A whole packet: header (magic, length, MD5 of everything from the set id on, set id, type) and body,
// the body padded with zero bytes to a multiple of 4.
std::string Par2Packet(const Md5Digest& setId, std::string_view type, std::string body);
// The header alone for a body of bodyBytes (a multiple of 4) whose MD5 state over set id, type and
// body is given: for packets whose body is written in parts.
std::string Par2PacketHeader(const Md5Digest& packetHash, const Md5Digest& setId, std::string_view type,
                             uint64_t bodyBytes);

struct Par2PacketView {
    Md5Digest setId{};
    std::string_view type;
    std::string_view body;
};
// Every sound packet of the bytes, in order: magic, a length of a whole header and a multiple of 4
// inside the bytes, and a matching MD5. Damaged stretches are skipped, as a repair must.
std::vector<Par2PacketView> ReadPar2Packets(std::string_view bytes);

}  // namespace quendra

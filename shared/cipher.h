// Camellia and Blowfish around OpenSSL's single-block functions: key texts and caches, text helpers,
// hexadecimal form, and the split-data cipher. Portable: no Windows service is used.
#pragma once

#include <openssl/blowfish.h>
#include <openssl/camellia.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/camellia_schedule.h"

namespace quendra {

// Stored as a decimal number (first line of the password file, the runner's -w value).
enum class CipherKind : int32_t {
    Auto = 0,      // Camellia and Blowfish alternating per 1024-byte chunk
    Blowfish = 1,  // 8-byte blocks
    Camellia = 2,  // 16-byte blocks
};

inline constexpr int kCamelliaBlock = 16;
inline constexpr int kBlowfishBlock = 8;
inline constexpr int kAutoChunk = 1024;

// Key tables belong to their callers; they hold key material and are wiped on destruction.
struct CamelliaKeyTable {
    CAMELLIA_KEY key{};
    camellia::Schedule vector;  // the same key for the vector kernels
    CamelliaKeyTable() = default;
    ~CamelliaKeyTable();
    CamelliaKeyTable(const CamelliaKeyTable&) = delete;
    CamelliaKeyTable& operator=(const CamelliaKeyTable&) = delete;
};

struct BlowfishKeyTable {
    BF_KEY key{};
    BlowfishKeyTable() = default;
    ~BlowfishKeyTable();
    BlowfishKeyTable(const BlowfishKeyTable&) = delete;
    BlowfishKeyTable& operator=(const BlowfishKeyTable&) = delete;
};

// The pair of tables that split data is encrypted with (a runner job's, the restore tool's).
struct SplitDataKeys {
    CamelliaKeyTable camellia;
    BlowfishKeyTable blowfish;
};

// Key texts are byte strings (normally the password in the ANSI code page); only the bytes
// before the first zero byte count.

// Schedules the table unless the process-wide Camellia cache already holds this key text (then
// nothing happens, whatever the table). bits 128, 192 or 256 (the process-wide key length, which
// selects the round count of every Camellia block operation); other values schedule nothing.
void CamelliaSetKey(CamelliaKeyTable& table, const std::string& keyText, int bits);
// Empties the Camellia key cache; tables keep their contents.
void CamelliaRelease();

// One 16-byte block, first byte most significant (RFC 3713 byte order); in and out may be equal.
void CamelliaEncryptBlock(CamelliaKeyTable& table, const uint8_t* in, uint8_t* out);
void CamelliaDecryptBlock(CamelliaKeyTable& table, const uint8_t* in, uint8_t* out);

// In place over ceil(length / 16) blocks; length -1 means the UTF-16 length in bytes of the
// zero-terminated text in the buffer. Only whole blocks inside the buffer are processed.
// Returns the bytes processed: RoundUpToBlock(length) when the buffer holds them.
int32_t CamelliaEncryptText(CamelliaKeyTable& table, std::vector<uint8_t>& buffer, int32_t length = -1);
int32_t CamelliaDecryptText(CamelliaKeyTable& table, std::vector<uint8_t>& buffer, int32_t length = -1);

// CamelliaSetKey into the module's own text table, then CamelliaEncryptText / DecryptText on it.
int32_t CamelliaSetKeyEncryptText(std::vector<uint8_t>& buffer, const std::string& keyText, int32_t length = -1,
                                  int bits = 256);
int32_t CamelliaSetKeyDecryptText(std::vector<uint8_t>& buffer, const std::string& keyText, int32_t length = -1,
                                  int bits = 256);

// 1..16 -> 16, 17 -> 32, 0 -> 0.
uint32_t RoundUpToBlock(uint32_t n);

// The text's UTF-16LE bytes at the start of RoundUpToBlock(bytes) + 2 zero bytes: ready for
// CamelliaEncryptText and still zero-terminated after decryption.
std::vector<uint8_t> PaddedTextCopy(std::wstring_view text);

// UTF-16LE bytes of a text (characters above U+FFFF as surrogate pairs), without a terminator.
std::vector<uint8_t> Utf16LeBytes(std::wstring_view text);
// The UTF-16LE text in the bytes up to the first zero character (or the end).
std::wstring TextFromUtf16Le(const uint8_t* bytes, size_t length);

// Schedules the table unless the Blowfish key cache holds this key text. An empty key text counts
// as the single byte 0.
void BlowfishSetKey(BlowfishKeyTable& table, const std::string& keyText);
void BlowfishRelease();

// The published algorithm on the two 32-bit halves, in place.
void BlowfishEncryptBlock(const BlowfishKeyTable& table, uint32_t& left, uint32_t& right);
void BlowfishDecryptBlock(const BlowfishKeyTable& table, uint32_t& left, uint32_t& right);

// Split data, in place. The buffer must hold the length rounded up to the kind's unit (16, 8 or
// 1024 bytes); the bytes past the length are processed as they stand. alternation is the Auto
// state (0 Camellia next, 1 Blowfish next), carried across calls; callers set it to 0 at the start
// of every split file. Returns the bytes processed; 0 for length <= 0 or an unknown kind.
int32_t EncryptBuffer(uint8_t* buffer, int32_t length, CipherKind kind, SplitDataKeys& keys, int& alternation);
int32_t DecryptBuffer(uint8_t* buffer, int32_t length, CipherKind kind, SplitDataKeys& keys, int& alternation);

// Whole units of one cipher in the split-data byte order, without the Auto alternation. The tables
// are only read, so several threads may share them once ReadyForSharing has run on one thread.
void CamelliaSplitBlocks(const CamelliaKeyTable& table, uint8_t* data, int64_t blocks, bool encrypt);
void BlowfishSplitBlocks(const BlowfishKeyTable& table, uint8_t* data, int64_t blocks, bool encrypt);
// Settles what a block operation would otherwise adjust in the tables on first use.
void ReadyForSharing(SplitDataKeys& keys);

// Two upper-case digits per byte ("%02X").
std::string HexEncode(const uint8_t* bytes, size_t length);
inline std::string HexEncode(const std::vector<uint8_t>& bytes) {
    return HexEncode(bytes.data(), bytes.size());
}

// length / 2 bytes, each from the next two characters read as a base-16 number (leading blanks
// and a sign accepted, reading stops at the first non-hex digit, no digit gives 0), low 8 bits.
std::vector<uint8_t> HexDecode(std::string_view text);
std::vector<uint8_t> HexDecode(std::wstring_view text);

// Leading blanks, an optional sign, then hexadecimal digits up to the first other character;
// no digits give 0, values out of range give 0xFFFFFFFF, a minus sign negates (as unsigned).
uint32_t ParseLeadingHex32(std::wstring_view text);

}  // namespace quendra

/*
 * Schedules Camellia and Blowfish keys from key texts and runs the ciphers over blocks, texts and
 * split data; it also converts text to and from UTF-16LE bytes and hexadecimal. A set-key call
 * fills a table first, and the block calls then work from it, with Camellia offering leading
 * blocks to the vector kernels and giving OpenSSL the rest. One key cache per cipher and one
 * Camellia key length serve the whole process, whichever table is used. No lock guards them, so
 * set-key calls must not overlap other work that depends on them.
 */
#include "shared/cipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "shared/camellia_vector.h"

namespace quendra {
namespace {

// The key text most recently scheduled, so that a second set-key within one use costs nothing.
class KeyCache {
public:
    ~KeyCache() { Clear(); }
    bool Holds(std::string_view text) const { return held_ && text_ == text; }
    void Set(std::string_view text) {
        // The old text is wiped before the assignment, because a longer text can move to new
        // storage and leave the old characters behind.
        Clear();
        text_.assign(text);
        held_ = true;
    }
    void Clear() {
        // clear() only resets the length, so the characters are overwritten while the size is
        // still known.
        OPENSSL_cleanse(text_.data(), text_.size());
        text_.clear();
        held_ = false;
    }

private:
    bool held_ = false;  // an empty key text is a key text too
    std::string text_;
};

// Each cache remembers a text but not the table it was scheduled into. To put the same text into a
// second table, the cache has to be released first.
KeyCache camelliaCache;
KeyCache blowfishCache;
// The length of the latest Camellia schedule decides the round count of every block operation.
int camelliaBits = 256;
CamelliaKeyTable textTable;

// Without a zero byte, find gives npos and the whole text is kept; "ab", a zero byte and "cd" give
// "ab". The view points into keyText and must not outlive it.
std::string_view KeyTextBytes(const std::string& keyText) {
    return std::string_view(keyText).substr(0, keyText.find('\0'));
}

// OpenSSL keeps the round count inside each table; bring it in line with the process-wide key
// length, so that a table the cache left unscheduled still runs a defined number of rounds.
void SyncRounds(CamelliaKeyTable& table) {
    // A grand round is six rounds: 3 make the 18 rounds of a 128-bit key, 4 the 24 rounds of 192
    // and 256 bits.
    const int grandRounds = camelliaBits == 128 ? 3 : 4;
    // Writes only on a difference, so a table that is already settled is merely read.
    if (table.key.grand_rounds != grandRounds) table.key.grand_rounds = grandRounds;
}

uint32_t LoadLittleEndian(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLittleEndian(uint32_t value, uint8_t* p) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void CamelliaBlocks(CamelliaKeyTable& table, uint8_t* data, int64_t blocks, bool encrypt) {
    SyncRounds(table);
    CamelliaSplitBlocks(table, data, blocks, encrypt);
}

// The vector kernels run only what OpenSSL would: the same key and the same round count.
bool VectorKeyMatches(const CamelliaKeyTable& table) {
    // The two schedules can part ways: if this table was scheduled with 256 bits and another key
    // is then set with 128, SyncRounds lowers grand_rounds to 3 while vector.bits stays 256. The
    // kernels are then passed over and OpenSSL does every block. 192 and 256 bits share one round
    // count, so they need no distinction.
    return table.vector.bits != 0 && (table.vector.bits == 128) == (table.key.grand_rounds == 3);
}

}  // namespace

// Unlike CamelliaBlocks, this leaves the round count alone, which keeps the table const;
// ReadyForSharing has to settle it beforehand. If the kernels cover 16 of 20 blocks, data moves on
// 256 bytes and the loop does the last 4.
void CamelliaSplitBlocks(const CamelliaKeyTable& table, uint8_t* data, int64_t blocks, bool encrypt) {
    if (VectorKeyMatches(table)) {
        const int64_t done = CamelliaVectorBlocks(table.vector, encrypt, data, blocks);
        data += done * kCamelliaBlock;
        blocks -= done;
    }
    for (int64_t i = 0; i < blocks; ++i, data += kCamelliaBlock) {
        if (encrypt)
            Camellia_encrypt(data, data, &table.key);
        else
            Camellia_decrypt(data, data, &table.key);
    }
}

// Split data packs each Blowfish half least significant byte first.
void BlowfishSplitBlocks(const BlowfishKeyTable& table, uint8_t* data, int64_t blocks, bool encrypt) {
    for (int64_t i = 0; i < blocks; ++i, data += kBlowfishBlock) {
        // The bytes 01 02 03 04 become the half 0x04030201, where the customary Blowfish byte
        // order would give 0x01020304. Changing this would make existing split data unreadable.
        BF_LONG words[2] = {LoadLittleEndian(data), LoadLittleEndian(data + 4)};
        if (encrypt)
            BF_encrypt(words, &table.key);
        else
            BF_decrypt(words, &table.key);
        StoreLittleEndian(words[0], data);
        StoreLittleEndian(words[1], data + 4);
    }
}

void ReadyForSharing(SplitDataKeys& keys) {
    // Holds only while camelliaBits stays the same: a later CamelliaSetKey with another length
    // would make SyncRounds write to the table again. Blowfish tables carry nothing to settle.
    SyncRounds(keys.camellia);
}

namespace {

int32_t CamelliaText(CamelliaKeyTable& table, std::vector<uint8_t>& buffer, int32_t length, bool encrypt) {
    // Counts 16-bit units up to the first zero unit, ignoring an odd last byte. This suits
    // plaintext; ciphertext can contain a zero unit anywhere, so its length should be passed
    // explicitly.
    if (length == -1) {
        size_t units = 0;
        while (units * 2 + 1 < buffer.size() && (buffer[units * 2] != 0 || buffer[units * 2 + 1] != 0)) ++units;
        length = static_cast<int32_t>(std::min<size_t>(units * 2, INT32_MAX));
    }
    if (length <= 0) return 0;
    // Rounding up may ask for more than the buffer holds, so the smaller count wins: length 18 in
    // a 20-byte buffer asks for 2 blocks, but only 1 is processed and 16 is returned.
    const int64_t blocks =
        std::min<int64_t>(RoundUpToBlock(uint32_t(length)) / kCamelliaBlock, int64_t(buffer.size() / kCamelliaBlock));
    CamelliaBlocks(table, buffer.data(), blocks, encrypt);
    return static_cast<int32_t>(blocks * kCamelliaBlock);
}

int32_t ProcessBuffer(uint8_t* buffer, int32_t length, CipherKind kind, SplitDataKeys& keys, int& alternation,
                      bool encrypt) {
    if (length <= 0) return 0;
    switch (kind) {
        case CipherKind::Blowfish: {
            const int64_t blocks = (int64_t(length) + kBlowfishBlock - 1) / kBlowfishBlock;
            BlowfishSplitBlocks(keys.blowfish, buffer, blocks, encrypt);
            return static_cast<int32_t>(blocks * kBlowfishBlock);
        }
        case CipherKind::Camellia: {
            const int64_t blocks = (int64_t(length) + kCamelliaBlock - 1) / kCamelliaBlock;
            CamelliaBlocks(keys.camellia, buffer, blocks, encrypt);
            return static_cast<int32_t>(blocks * kCamelliaBlock);
        }
        case CipherKind::Auto: {
            // A partial chunk is processed as a full one: length 1500 gives 2 chunks and returns
            // 2048. Data passed in several calls must therefore be divided at multiples of 1024,
            // or the chunk boundaries shift.
            const int64_t chunks = (int64_t(length) + kAutoChunk - 1) / kAutoChunk;
            uint8_t* chunk = buffer;
            for (int64_t i = 0; i < chunks; ++i, chunk += kAutoChunk) {
                // The next chunk's cipher follows this chunk's first plaintext byte.
                const int plainBit = chunk[0] & 1;
                if (alternation == 0)
                    CamelliaBlocks(keys.camellia, chunk, kAutoChunk / kCamelliaBlock, encrypt);
                else
                    BlowfishSplitBlocks(keys.blowfish, chunk, kAutoChunk / kBlowfishBlock, encrypt);
                // Encryption has overwritten chunk[0] by now, hence the bit saved beforehand;
                // decryption has only just revealed the plaintext there. A first byte of 0x41 is
                // odd, so Blowfish comes next. Since each choice depends on the chunk before,
                // chunks are decrypted strictly in order.
                alternation = encrypt ? plainBit : (chunk[0] & 1);
            }
            return static_cast<int32_t>(chunks * kAutoChunk);
        }
    }
    return 0;
}

template <typename Char>
bool IsBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
int HexDigit(Char c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Reads like the C library's unsigned base-16 conversion of a 32-bit unsigned long.
template <typename Char>
uint32_t ParseHex(std::basic_string_view<Char> text) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // The prefix is skipped only if a hex digit follows it. "0x1F" gives 31, while "0x" alone
    // reads the 0 and stops at the x.
    if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        HexDigit(text[pos + 2]) >= 0)
        pos += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0) break;
        value = value * 16 + uint64_t(digit);
        // Clamping keeps the 64-bit value from overflowing on long digit strings, and the flag
        // remembers that the range was exceeded.
        if (value > UINT32_MAX) {
            overflow = true;
            value = UINT32_MAX;
        }
    }
    // Overflow is decided before the sign, so "-1FFFFFFFF" gives 0xFFFFFFFF, while "-10" wraps to
    // 0xFFFFFFF0.
    if (overflow) return UINT32_MAX;
    return negative ? uint32_t(0) - uint32_t(value) : uint32_t(value);
}

template <typename Char>
std::vector<uint8_t> DecodeHex(std::basic_string_view<Char> text) {
    // An odd last character is dropped: "ABC" gives the single byte 0xAB. Bad pairs raise no
    // error; "G1" gives 0 and "-1" gives 0xFF.
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(ParseHex(text.substr(i * 2, 2)));
    return bytes;
}

}  // namespace

CamelliaKeyTable::~CamelliaKeyTable() {
    OPENSSL_cleanse(&key, sizeof key);
    OPENSSL_cleanse(&vector, sizeof vector);
}
BlowfishKeyTable::~BlowfishKeyTable() {
    OPENSSL_cleanse(&key, sizeof key);
}

void CamelliaSetKey(CamelliaKeyTable& table, const std::string& keyText, int bits) {
    const std::string_view text = KeyTextBytes(keyText);
    // Only the text is compared, so the same text with other bits or another table changes nothing
    // until CamelliaRelease is called.
    if (camelliaCache.Holds(text)) return;
    camelliaCache.Set(text);
    camelliaBits = bits;
    // The cache and camelliaBits have already taken the new values here. With an unsupported
    // length the table keeps its former schedule, and SyncRounds gives it 4 grand rounds.
    if (bits != 128 && bits != 192 && bits != 256) return;

    uint8_t key[32] = {};
    // Short texts are padded with zero bytes and long ones cut: at 128 bits, "abc" is followed by
    // 13 zeros, and a 20-byte text loses its last 4.
    std::memcpy(key, text.data(), std::min<size_t>(text.size(), size_t(bits / 8)));
    Camellia_set_key(key, bits, &table.key);
    camellia::ScheduleKey(table.vector, key, bits);
    OPENSSL_cleanse(key, sizeof key);
}

void CamelliaRelease() {
    camelliaCache.Clear();
}

void CamelliaEncryptBlock(CamelliaKeyTable& table, const uint8_t* in, uint8_t* out) {
    SyncRounds(table);
    Camellia_encrypt(in, out, &table.key);
}

void CamelliaDecryptBlock(CamelliaKeyTable& table, const uint8_t* in, uint8_t* out) {
    SyncRounds(table);
    Camellia_decrypt(in, out, &table.key);
}

int32_t CamelliaEncryptText(CamelliaKeyTable& table, std::vector<uint8_t>& buffer, int32_t length) {
    return CamelliaText(table, buffer, length, true);
}

int32_t CamelliaDecryptText(CamelliaKeyTable& table, std::vector<uint8_t>& buffer, int32_t length) {
    return CamelliaText(table, buffer, length, false);
}

int32_t CamelliaSetKeyEncryptText(std::vector<uint8_t>& buffer, const std::string& keyText, int32_t length,
                                  int bits) {
    CamelliaSetKey(textTable, keyText, bits);
    return CamelliaEncryptText(textTable, buffer, length);
}

int32_t CamelliaSetKeyDecryptText(std::vector<uint8_t>& buffer, const std::string& keyText, int32_t length,
                                  int bits) {
    CamelliaSetKey(textTable, keyText, bits);
    return CamelliaDecryptText(textTable, buffer, length);
}

uint32_t RoundUpToBlock(uint32_t n) {
    // For 0 the subtraction wraps to 0xFFFFFFFF, the mask leaves 0xFFFFFFF0, and adding 16 wraps
    // back to 0. For 17 the sum is 16 + 16 = 32.
    return ((n - 1) & ~uint32_t(15)) + 16;
}

std::vector<uint8_t> Utf16LeBytes(std::wstring_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    auto put = [&bytes](uint32_t unit) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    };
    for (const wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        if constexpr (sizeof(wchar_t) > 2) {
            if (code > 0x10FFFF) code = 0xFFFD;
            if (code > 0xFFFF) {
                // U+1F600 leaves 0xF600: the upper bits give 0xD83D, the lower ten 0xDE00. A
                // two-byte wchar_t already holds such pairs, which pass through unchanged.
                code -= 0x10000;
                put(0xD800 + (code >> 10));
                put(0xDC00 + (code & 0x3FF));
                continue;
            }
        }
        put(code & 0xFFFF);
    }
    return bytes;
}

std::wstring TextFromUtf16Le(const uint8_t* bytes, size_t length) {
    std::wstring text;
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint32_t unit = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8;
        if (unit == 0) break;
        if constexpr (sizeof(wchar_t) > 2) {
            // Joins a high surrogate only with a low one right behind it; 0xD83D and 0xDE00 give
            // back U+1F600. An unpaired surrogate is kept as a single character.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
                const uint32_t low = uint32_t(bytes[i + 2]) | uint32_t(bytes[i + 3]) << 8;
                if (low >= 0xDC00 && low < 0xE000) {
                    text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

std::vector<uint8_t> PaddedTextCopy(std::wstring_view text) {
    std::vector<uint8_t> bytes = Utf16LeBytes(text);
    // Three characters take 6 bytes and give 16 + 2 = 18; an empty text gives just 2. The last two
    // bytes lie beyond the whole blocks, so the cipher never touches them.
    bytes.resize(RoundUpToBlock(uint32_t(bytes.size())) + 2, 0);
    return bytes;
}

void BlowfishSetKey(BlowfishKeyTable& table, const std::string& keyText) {
    const std::string_view text = KeyTextBytes(keyText);
    if (blowfishCache.Holds(text)) return;
    blowfishCache.Set(text);

    static const unsigned char kZeroKey = 0;
    // Only the first 72 bytes ever reach the P-array; OpenSSL cuts there as well.
    const int length = static_cast<int>(std::min<size_t>(text.size(), (BF_ROUNDS + 2) * 4));
    // OpenSSL repeats the key bytes across the P-array and so needs at least one of them.
    if (length == 0)
        BF_set_key(&table.key, 1, &kZeroKey);
    else
        BF_set_key(&table.key, length, reinterpret_cast<const unsigned char*>(text.data()));
}

void BlowfishRelease() {
    blowfishCache.Clear();
}

void BlowfishEncryptBlock(const BlowfishKeyTable& table, uint32_t& left, uint32_t& right) {
    // The halves are passed as numbers, so byte order is the caller's concern here, unlike in
    // BlowfishSplitBlocks.
    BF_LONG words[2] = {left, right};
    BF_encrypt(words, &table.key);
    left = words[0];
    right = words[1];
}

void BlowfishDecryptBlock(const BlowfishKeyTable& table, uint32_t& left, uint32_t& right) {
    BF_LONG words[2] = {left, right};
    BF_decrypt(words, &table.key);
    left = words[0];
    right = words[1];
}

int32_t EncryptBuffer(uint8_t* buffer, int32_t length, CipherKind kind, SplitDataKeys& keys, int& alternation) {
    return ProcessBuffer(buffer, length, kind, keys, alternation, true);
}

int32_t DecryptBuffer(uint8_t* buffer, int32_t length, CipherKind kind, SplitDataKeys& keys, int& alternation) {
    return ProcessBuffer(buffer, length, kind, keys, alternation, false);
}

std::string HexEncode(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

std::vector<uint8_t> HexDecode(std::string_view text) {
    return DecodeHex(text);
}
std::vector<uint8_t> HexDecode(std::wstring_view text) {
    return DecodeHex(text);
}

uint32_t ParseLeadingHex32(std::wstring_view text) {
    return ParseHex(text);
}

}  // namespace quendra

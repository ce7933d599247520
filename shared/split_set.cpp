/*
 * Builds and reads the texts that accompany a split set, and computes the checksum and file names
 * that tie them to the split files. Bytes read from a file are cut into lines, widened and parsed
 * into plain structures; the writing functions produce the same layouts in the other direction.
 * Check texts and protected passwords both pass through one Camellia helper, which schedules the
 * key, works on the buffer in place and releases the key again. Since that key cache is shared
 * with other Camellia users, no other table's schedule may be relied on across these calls.
 */
#include "shared/split_set.h"

#include "shared/format.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace quendra {
namespace {

// Plaintext read back from the protected password form: at most this many bytes are decoded.
constexpr size_t kProtectedBytesMax = 510;

// Copied rather than read through a cast pointer, because p may stand at any address and need not
// be aligned for a 32-bit word.
uint32_t LittleEndianWord(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

// For ASCII only: a char above 127 could be sign-extended here, which is why file bytes go through
// WidenBytes instead.
std::wstring Widen(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Bytes of a text file as characters one to one; both files hold ASCII only.
std::wstring WidenBytes(std::string_view bytes) {
    std::wstring text(bytes.size(), L'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
    return text;
}

// Lines cut at each line feed, carriage returns before it dropped; a last line without line feed counts.
std::vector<std::string_view> TextLines(std::string_view bytes) {
    // The views point into the caller's bytes, which must outlive them. Blank lines are kept as
    // empty entries, so an index into the result is a true line number; ParsePasswordFile depends
    // on that.
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A last line without a line feed has end equal to the size, so the step over the line
        // feed is held back to the bytes that remain.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return lines;
}

std::string Printed(const char* pattern, auto... values) {
    char text[96];
    const int length = std::snprintf(text, sizeof text, pattern, values...);
    // snprintf returns the length the full text would have had, or a negative value on error. The
    // clamp turns these into at most the 95 characters held and an empty string.
    return std::string(text, size_t(std::clamp(length, 0, int(sizeof text) - 1)));
}

void Wipe(std::vector<uint8_t>& bytes) {
    // OPENSSL_cleanse is not optimised away, as a plain memset before the buffer is freed could
    // be.
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Camellia-256 over a padded text, in one use of the key cache. Released first as well, so that a
// key text some other table was scheduled with still schedules this one.
void CamelliaTextOnce(std::vector<uint8_t>& buffer, int32_t length, const std::string& keyText, bool encrypt) {
    CamelliaKeyTable table;
    CamelliaRelease();
    CamelliaSetKey(table, keyText, 256);
    if (encrypt)
        CamelliaEncryptText(table, buffer, length);
    else
        CamelliaDecryptText(table, buffer, length);
    CamelliaRelease();
}

}  // namespace

uint32_t SplitChecksum(const uint8_t* bytes, size_t length, uint32_t start) {
    // Independent accumulators keep the loop free of a carried dependency so that it vectorises.
    constexpr size_t kLanes = 8;
    // Only the first lane takes the start value; the others begin at 0. XOR does not depend on
    // order, so folding the lanes together gives the same value as one running XOR over the words.
    uint32_t lanes[kLanes] = {start};
    const size_t words = length / 4;
    size_t word = 0;
    for (; word + kLanes <= words; word += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] ^= LittleEndianWord(bytes + (word + lane) * 4);
    for (; word < words; ++word) lanes[0] ^= LittleEndianWord(bytes + word * 4);

    uint32_t value = 0;
    for (const uint32_t lane : lanes) value ^= lane;
    uint32_t tail = 0;
    // The bytes 01 00 00 00 02 03 from start 0 give the word 1 and the tail 0x0203, together
    // 0x0202. A tail in the middle of a split file would shift every word after it, hence the rule
    // that only the last chunk may have one.
    for (size_t i = words * 4; i < length; ++i) tail = tail << 8 | bytes[i];
    return value ^ tail;
}

std::wstring PieceFileName(const std::wstring& folder, const std::wstring& name, int32_t number) {
    // Three digits are a minimum, not a limit: 7 becomes .007 and 1000 becomes .1000.
    return folder + name + L"." + Widen(Printed("%03" PRId32, number));
}

int64_t PieceNumber(const std::wstring& fileName, const std::wstring& setName, SameFileName sameName) {
    // The last point is taken, so a set name may contain points itself: a.b.003 is number 3 of the
    // set a.b.
    const size_t point = fileName.rfind(L'.');
    if (point == std::wstring::npos || !sameName(fileName.substr(0, point), setName)) return 0;
    const std::wstring extension = fileName.substr(point + 1);
    // The first character must be a digit before the number is parsed, so signs and spaces are
    // refused here. An extension such as 000 still yields 0, which means no split file.
    if (extension.empty() || extension[0] < L'0' || extension[0] > L'9') return 0;
    return ParseLeadingInt64(extension);
}

bool IsRecoveryFileName(const std::wstring& fileName, const std::wstring& setName, SameFileName sameName) {
    if (fileName.size() <= setName.size() || !sameName(fileName.substr(0, setName.size()), setName)) return false;
    // Only the part after the set name is lowered, and only A to Z; how the set name itself
    // compares is left to sameName.
    std::wstring rest = fileName.substr(setName.size());
    for (wchar_t& c : rest) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (rest == L".par2") return true;
    const std::wstring head = L".vol";
    const std::wstring tail = L".par2";
    // The 3 stands for the shortest count part, such as 0+1. It also keeps head and tail from
    // overlapping in a short name.
    if (rest.size() < head.size() + 3 + tail.size() || rest.compare(0, head.size(), head) != 0 ||
        rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::wstring counts = rest.substr(head.size(), rest.size() - head.size() - tail.size());
    const size_t plus = counts.find(L'+');
    const auto digits = [](const std::wstring& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    // The cut is at the first plus sign; a second one would fall into the right half and fail the
    // digit test.
    return plus != std::wstring::npos && digits(counts.substr(0, plus)) && digits(counts.substr(plus + 1));
}

void OrderPieces(std::vector<NumberedPiece>& pieces) {
    std::stable_sort(pieces.begin(), pieces.end(), [](const NumberedPiece& a, const NumberedPiece& b) {
        return a.number != b.number ? a.number < b.number : a.path < b.path;
    });
}

std::string InfoHeaderText(int32_t count) {
    return Printed("%" PRId32 "\r\n", count);
}

std::string InfoLineText(int32_t number, uint32_t checksum, int64_t size) {
    return Printed("%03" PRId32 " %08" PRIx32 " %" PRId64 "\r\n", number, checksum, size);
}

InfoFileContent ParseInfoFile(std::string_view bytes) {
    // Lines are taken whole: a long line is judged as one line, never as several pieces.
    InfoFileContent content;
    // Counts the lines that are not blank, the header included. On an entry line it therefore
    // equals the number that entry must carry: 1 on the first, 2 on the second.
    int64_t counted = 0;
    int32_t count = 0;
    for (const std::string_view raw : TextLines(bytes)) {
        const std::wstring line = TrimmedText(WidenBytes(raw));
        if (line.empty()) continue;
        const std::vector<std::wstring> fields = SplitFields(line, L' ', L'"', 3);
        if (counted == 0) {
            // Each failure returns a fresh result, so entries gathered before a bad line are
            // dropped with it.
            if (fields.size() != 1) return {};
            count = ParseLeadingInt32(fields[0]);
        } else {
            if (fields.size() != 3) return {};
            const int32_t number = ParseLeadingInt32(fields[0]);
            if (number != counted) return {};
            content.entries.push_back({number, ParseLeadingHex32(fields[1]), ParseLeadingInt64(fields[2])});
        }
        ++counted;
    }
    // A header of 2 needs three counted lines. The sum is made in 64 bits so that the largest
    // count cannot overflow. A header of 0 alone is valid with no entries, which MatchInfoToPieces
    // reports as NoEntries.
    if (counted == 0 || counted != int64_t(count) + 1) return {};
    content.valid = true;
    return content;
}

std::string PasswordCheckText(const std::wstring& name, const std::string& keyText) {
    std::vector<uint8_t> padded = PaddedTextCopy(name);
    // The copy is two bytes longer than the part that is encrypted; those two stay out of the
    // hexadecimal text as well.
    const int32_t length = static_cast<int32_t>(padded.size() - 2);
    CamelliaTextOnce(padded, length, keyText, true);
    return HexEncode(padded.data(), size_t(length));
}

std::string PasswordFileText(CipherKind kind, const std::string& checkText, int64_t sourceSize) {
    // The check text is joined on outside Printed, whose fixed buffer would cut a long one.
    return Printed("%" PRId32 "\r\n", static_cast<int32_t>(kind)) + checkText + "\r\n" +
           Printed("%" PRId64 "\r\n", sourceSize);
}

PasswordFileContent ParsePasswordFile(std::string_view bytes) {
    // Lines are taken whole: a check text of a long set name (1024 digits) must not be cut.
    const std::vector<std::string_view> lines = TextLines(bytes);
    auto line = [&lines](size_t index) { return index < lines.size() ? lines[index] : std::string_view(); };
    PasswordFileContent content;
    // A lenient reading that takes the leading number as it stands; ReadPasswordFileFacts applies
    // the strict rules to the same lines.
    content.kind = static_cast<CipherKind>(ParseLeadingInt32(WidenBytes(line(0))));
    content.checkText = std::string(line(1));
    content.totalSize = ParseLeadingInt64(WidenBytes(line(2)));
    return content;
}

std::wstring DecryptCheckText(const std::string& checkText, const std::string& keyText) {
    std::vector<uint8_t> bytes = HexDecode(checkText);
    const int32_t length = static_cast<int32_t>(bytes.size());
    // Room for a whole last block and two zero bytes after it, which end the text even when the
    // decrypted bytes hold no zero character. The length passed on is still that of the decoded
    // bytes.
    bytes.resize(RoundUpToBlock(uint32_t(length)) + 2, 0);
    CamelliaTextOnce(bytes, length, keyText, false);
    std::wstring text = TextFromUtf16Le(bytes.data(), bytes.size());
    Wipe(bytes);
    return text;
}

std::wstring ProtectPassword(const std::wstring& password, const std::string& keyText) {
    const std::wstring plain = std::wstring(kPasswordMarker) + password;
    std::vector<uint8_t> padded = PaddedTextCopy(plain);
    const int32_t length = static_cast<int32_t>(padded.size() - 2);
    CamelliaTextOnce(padded, length, keyText, true);
    const std::wstring hex = Widen(HexEncode(padded.data(), size_t(length)));
    Wipe(padded);
    return hex;
}

std::wstring UnprotectPassword(const std::wstring& hexText, const std::string& keyText) {
    std::vector<uint8_t> bytes = HexDecode(TrimmedText(hexText));
    if (bytes.size() > kProtectedBytesMax) bytes.resize(kProtectedBytesMax);
    const int32_t length = static_cast<int32_t>(bytes.size());
    bytes.resize(RoundUpToBlock(uint32_t(length)) + 2, 0);
    CamelliaTextOnce(bytes, length, keyText, false);

    const std::vector<uint8_t> marker = Utf16LeBytes(kPasswordMarker);
    std::wstring password;
    // The marker's 6 characters are 12 bytes, so the password starts at byte 12. A wrong key text
    // or a damaged form fails the comparison and leaves the password empty.
    if (size_t(length) >= marker.size() && std::equal(marker.begin(), marker.end(), bytes.begin()))
        password = TextFromUtf16Le(bytes.data() + marker.size(), bytes.size() - marker.size());
    Wipe(bytes);
    return password;
}

}  // namespace quendra

/*
 * Judges a split set's side files against the split files found, working only on the values passed
 * in and keeping no state between calls. The password file's bytes are cut into lines, trimmed and
 * read as strict numbers, and each fact that fails its rule is left empty. The information file's
 * entries are matched to the split files by count and number, and the first rule that fails
 * decides the result. The size check needs the cipher kind and the total size, so the password
 * file has to be read before it.
 */
#include "shared/set_rules.h"

#include <algorithm>
#include <limits>
#include <set>

namespace quendra {
namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The line as one signed decimal number; none when anything else stands on it or it overflows.
std::optional<int64_t> WholeNumber(std::string_view line) {
    std::string_view text = Trimmed(line);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A blank line and a sign standing alone both end here as no number.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Tested before multiplying, so value cannot pass the int64_t maximum: after
        // 922337203685477580 a 7 is still taken and an 8 refused. The negation below therefore
        // stays in range, and the lowest int64_t reads as none.
        if (value > (uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(c - '0')) / 10) return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return negative ? -int64_t(value) : int64_t(value);
}

// The index counts from 0, and a line past the end reads as empty. A carriage return stays on the
// line; WholeNumber trims it.
std::string_view Line(std::string_view bytes, size_t index) {
    for (size_t i = 0; i < index; ++i) {
        const size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return {};
        bytes.remove_prefix(end + 1);
    }
    return bytes.substr(0, bytes.find('\n'));
}

// The longest file name a folder entry can have, in UTF-16 code units.
constexpr size_t kNameChars = 255;

}  // namespace

bool KeyTextFitsCheck(std::string_view keyText) {
    return keyText.size() <= kCheckedKeyTextBytes && keyText.find('\0') == std::string_view::npos;
}

std::wstring PartialRestorePath(const std::wstring& restorePath) {
    const size_t separator = restorePath.find_last_of(L"\\/");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    // The suffix takes 14 units, so at most 241 of the file name are kept. The folder part is
    // never cut.
    const size_t nameChars = std::min(restorePath.size() - nameStart, kNameChars - kPartialRestoreSuffix.size());
    return restorePath.substr(0, nameStart + nameChars) + std::wstring(kPartialRestoreSuffix);
}

int32_t CipherUnitBytes(CipherKind kind) {
    switch (kind) {
        case CipherKind::Blowfish:
            return kBlowfishBlock;
        case CipherKind::Camellia:
            return kCamelliaBlock;
        default:
            return kAutoChunk;
    }
}

PasswordFileFacts ReadPasswordFileFacts(std::string_view bytes) {
    PasswordFileFacts facts;
    const std::optional<int64_t> kind = WholeNumber(Line(bytes, 0));
    if (kind && *kind >= int64_t(CipherKind::Auto) && *kind <= int64_t(CipherKind::Camellia))
        facts.kind = static_cast<CipherKind>(*kind);
    const std::optional<int64_t> size = WholeNumber(Line(bytes, 2));
    if (size && *size > 0) facts.totalSize = *size;
    return facts;
}

bool StoredBytesHoldSize(int64_t storedBytes, int64_t totalSize, CipherKind kind) {
    if (totalSize <= 0 || storedBytes < totalSize) return false;
    // With Camellia, 100 bytes fit 112 stored ones (12 over) but not 116 (16 over, a whole unit
    // too many).
    return storedBytes - totalSize < CipherUnitBytes(kind);
}

int64_t FirstMissingPieceNumber(const std::vector<int64_t>& pieceNumbers, int64_t last) {
    // The set drops duplicates and makes the order of the input irrelevant: 1, 2, 4 with last 4
    // gives 3.
    const std::set<int64_t> present(pieceNumbers.begin(), pieceNumbers.end());
    for (int64_t number = 1; number <= last; ++number) {
        if (!present.count(number)) return number;
    }
    return 0;
}

InfoMatch MatchInfoToPieces(const std::vector<InfoEntry>& entries, const std::vector<int64_t>& pieceNumbers) {
    const auto listed = static_cast<int64_t>(entries.size());
    if (listed == 0) return {InfoMismatch::NoEntries, 0};
    // A number beyond the list, or two split files of one number, leave a split file without its entry.
    const bool beyond = std::any_of(pieceNumbers.begin(), pieceNumbers.end(), [&](int64_t n) { return n > listed; });
    if (beyond || static_cast<int64_t>(pieceNumbers.size()) > listed) return {InfoMismatch::MorePieces, 0};
    // With three entries, split files 1, 2, 2 pass the count test above and are caught here as
    // missing 3. Past this point each listed number is present exactly once.
    if (const int64_t missing = FirstMissingPieceNumber(pieceNumbers, listed)) {
        return {InfoMismatch::MissingPiece, missing};
    }
    return {};
}

}  // namespace quendra

/*
 * Holds the facts read before any data against each other and returns the first fault found, or
 * nullopt when all agree. The password file is judged on its own bytes, while the set check takes
 * the split files in joining order and goes from missing numbers to repeated ones and then to
 * sizes. The order decides which file a message names when a set has several faults.
 */
#include "posix/set_consistency.h"

#include <cinttypes>
#include <cstdio>

#include "posix/messages.h"
#include "shared/set_rules.h"

namespace quendra::posix {

namespace {

// Pads to at least three digits: 7 gives ".007" and 1000 gives ".1000".
std::string PiecePath(const SetLocation& set, int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, ".%03" PRId64, number);
    return set.folder + set.nameBytes + text;
}

}  // namespace

std::optional<SetFault> CheckPasswordFile(const std::string& path, std::string_view bytes) {
    const PasswordFileFacts facts = ReadPasswordFileFacts(bytes);
    if (!facts.kind) return SetFault{path, Text<Msg::PasswordFileCipherInvalid>()};
    if (!facts.totalSize) return SetFault{path, Text<Msg::PasswordFileNoSize>()};
    return std::nullopt;
}

// The list must be sorted by number, and must not be empty when there is no info or when a kind is
// given, because its last element is read.
std::optional<SetFault> CheckSetConsistency(const SetLocation& set, const std::vector<PieceFile>& pieces,
                                            const std::optional<std::vector<InfoEntry>>& info,
                                            std::optional<CipherKind> kind, int64_t totalSize) {
    std::vector<int64_t> numbers;
    for (const PieceFile& piece : pieces) numbers.push_back(piece.number);
    if (info) {
        const InfoMatch match = MatchInfoToPieces(*info, numbers);
        if (match.ContentFault()) {
            return SetFault{set.InfoPath(), Text<Msg::InfoFileCountFault>(pieces.size(), info->size())};
        }
        if (!match.Fits()) return SetFault{PiecePath(set, match.missingNumber), Text<Msg::PieceMissing>()};
    } else if (const int64_t missing = FirstMissingPieceNumber(numbers, numbers.back())) {
        return SetFault{PiecePath(set, missing), Text<Msg::PieceMissing>()};
    }
    // Two files of one number (NAME.1 beside NAME.001) would both be joined.
    for (size_t i = 1; i < pieces.size(); ++i) {
        // Comparing neighbours is enough only because sorting puts equal numbers side by side.
        if (pieces[i].number == pieces[i - 1].number)
            return SetFault{pieces[i].path, Text<Msg::PieceNumberRepeated>(pieces[i - 1].path)};
    }
    if (kind) {
        // With a unit of 16, two pieces of 24 bytes add up to 48, a whole number of units, yet the
        // first is refused because 24 % 16 is 8.
        const int64_t unit = CipherUnitBytes(*kind);
        int64_t stored = 0;
        for (const PieceFile& piece : pieces) {
            // Encrypted data is stored in whole units: a piece cut inside one cannot be decrypted
            // from there on, even when the sum of the sizes still fits.
            if (piece.size % unit != 0) {
                return SetFault{piece.path, Text<Msg::PieceNotCipherUnits>(piece.size)};
            }
            stored += piece.size;
        }
        if (!StoredBytesHoldSize(stored, totalSize, *kind)) {
            return SetFault{pieces.back().path, Text<Msg::PiecesSumMismatch>(stored, totalSize)};
        }
    }
    return std::nullopt;
}

}  // namespace quendra::posix

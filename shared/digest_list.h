// NAME.sha256 beside a split set: the SHA-256 of the original file and of every split file as
// stored, in the lines `sha256sum -c` reads, so that standard tools can check the set and the
// restored file. Pure functions over bytes; the callers open and write the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/sha256.h"
#include "shared/split_set.h"

namespace quendra {

inline constexpr std::wstring_view kDigestListExtension = L".sha256";

// One line: lower-case hex, two blanks, the name (UTF-8), a line feed. A name with a backslash or
// a line break is escaped as sha256sum does it (the line then starts with a backslash).
std::string DigestListLine(const Sha256Digest& digest, std::string_view name);

struct DigestListEntry {
    std::string name;  // the bytes of the line, unescaped
    Sha256Digest digest{};
};

struct DigestListContent {
    bool valid = false;
    std::vector<DigestListEntry> entries;  // file order; empty when not valid
};

// Every line that is not blank must be "HEX  NAME" or "HEX *NAME" (optionally escaped); a carriage
// return before the line feed is dropped. Anything else makes the content invalid.
DigestListContent ParseDigestList(std::string_view bytes);

// A name of the list as the caller's file system spells it; nullopt when it cannot be decoded.
using DecodeListName = std::optional<std::wstring> (*)(std::string_view bytes);

// The list held against the set: the line of the original (the set name) and of each split file
// present. Lines for other files are left alone: they are never opened, whatever they name.
enum class DigestMismatch {
    None,
    ContentFault,   // no line for the original, a line twice, or a name that cannot be decoded
    MissingPiece,   // a listed split file is not there (missingName)
    UnlistedPiece,  // a split file present without a line (unlistedIndex): it would go unchecked
};
struct DigestMatch {
    DigestMismatch mismatch = DigestMismatch::None;
    std::wstring missingName;
    size_t unlistedIndex = 0;
    std::optional<Sha256Digest> original;
    std::vector<Sha256Digest> pieces;  // by the position of the split files given; empty unless it fits
    bool Fits() const { return mismatch == DigestMismatch::None; }
};
// pieceNames: the last components of the split files present, in joining order.
DigestMatch MatchDigestList(const DigestListContent& content, const std::wstring& setName,
                            const std::vector<std::wstring>& pieceNames, DecodeListName decode,
                            SameFileName sameName);

}  // namespace quendra

/*
 * Writes and parses lines of SHA-256 digests with file names, and holds a parsed list against a
 * split set. ParseDigestList cuts the bytes into lines and rejects the whole list at the first bad
 * one; MatchDigestList then sorts the entries into the original, the pieces and unrelated files.
 * Its pieces come out in the order of the names given, not of the list.
 */
#include "shared/digest_list.h"

#include <algorithm>

namespace quendra {

namespace {

constexpr size_t kHexDigits = 64;

bool NeedsEscape(std::string_view name) {
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string Escaped(std::string_view name) {
    std::string text;
    for (const char c : name) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::optional<std::string> Unescaped(std::string_view name) {
    std::string text;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            text.push_back(name[i]);
            continue;
        }
        // A backslash that ends the name has nothing to escape, so the line is refused.
        if (++i == name.size()) return std::nullopt;
        switch (name[i]) {
            case '\\': text.push_back('\\'); break;
            case 'n': text.push_back('\n'); break;
            case 'r': text.push_back('\r'); break;
            default: return std::nullopt;
        }
    }
    return text;
}

std::optional<DigestListEntry> ParseLine(std::string_view line) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    // Digits, a blank, then a blank (text mode) or an asterisk (binary mode), then at least one byte.
    if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*')) {
        return std::nullopt;
    }
    const std::optional<Sha256Digest> digest = ParseDigestHex(line.substr(0, kHexDigits));
    if (!digest) return std::nullopt;
    std::string_view name = line.substr(kHexDigits + 2);
    DigestListEntry entry;
    entry.digest = *digest;
    if (escaped) {
        std::optional<std::string> plain = Unescaped(name);
        if (!plain) return std::nullopt;
        entry.name = std::move(*plain);
    } else {
        entry.name.assign(name);
    }
    return entry;
}

}  // namespace

std::string DigestListLine(const Sha256Digest& digest, std::string_view name) {
    const bool escape = NeedsEscape(name);
    // One backslash or none: the mark that tells a reader to unescape the name.
    std::string line(escape ? 1 : 0, '\\');
    line += DigestHex(digest);
    line += "  ";
    line += escape ? Escaped(name) : std::string(name);
    line += '\n';
    return line;
}

DigestListContent ParseDigestList(std::string_view bytes) {
    DigestListContent content;
    while (!bytes.empty()) {
        // Without a line feed, find gives npos, the largest size_t, so the minimum is the rest of
        // the bytes.
        const size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        // The last line may lack its line feed; the minimum keeps the step from passing the end.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::optional<DigestListEntry> entry = ParseLine(line);
        // Entries already read are dropped too: a fresh content has valid false.
        if (!entry) return {};
        content.entries.push_back(std::move(*entry));
    }
    content.valid = true;
    return content;
}

DigestMatch MatchDigestList(const DigestListContent& content, const std::wstring& setName,
                            const std::vector<std::wstring>& pieceNames, DecodeListName decode,
                            SameFileName sameName) {
    DigestMatch match;
    std::vector<std::optional<Sha256Digest>> pieces(pieceNames.size());
    // Builds a fresh result, so digests gathered before the fault do not leave with it.
    auto fault = [&](DigestMismatch mismatch) {
        DigestMatch failed;
        failed.mismatch = mismatch;
        return failed;
    };
    if (!content.valid) return fault(DigestMismatch::ContentFault);
    std::optional<std::wstring> missing;
    for (const DigestListEntry& entry : content.entries) {
        const std::optional<std::wstring> name = decode(entry.name);
        if (!name) return fault(DigestMismatch::ContentFault);
        if (sameName(*name, setName)) {
            if (match.original) return fault(DigestMismatch::ContentFault);
            match.original = entry.digest;
            continue;
        }
        if (PieceNumber(*name, setName, sameName) <= 0) continue;
        const auto found = std::find_if(pieceNames.begin(), pieceNames.end(),
                                        [&](const std::wstring& piece) { return sameName(piece, *name); });
        if (found == pieceNames.end()) {
            // Only remembered, because a content fault further down the list takes precedence over
            // a missing piece.
            if (!missing) missing = *name;
            continue;
        }
        // The slot has the piece's position in pieceNames; one already filled means a second line
        // for the same piece.
        auto& digest = pieces[static_cast<size_t>(found - pieceNames.begin())];
        if (digest) return fault(DigestMismatch::ContentFault);
        digest = entry.digest;
    }
    if (!match.original) return fault(DigestMismatch::ContentFault);
    if (missing) {
        DigestMatch failed = fault(DigestMismatch::MissingPiece);
        failed.missingName = *missing;
        return failed;
    }
    // With three pieces present and lines for the first and third only, slot 1 is empty and
    // unlistedIndex is 1.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i]) {
            DigestMatch failed = fault(DigestMismatch::UnlistedPiece);
            failed.unlistedIndex = i;
            return failed;
        }
        match.pieces.push_back(*pieces[i]);
    }
    return match;
}

}  // namespace quendra

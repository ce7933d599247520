/*
 * Finishes SHA-256 digests and converts them to and from hexadecimal text, so that a computed
 * digest can be written out and read back for comparison.
 */
#include "shared/sha256.h"

namespace quendra {

Sha256Digest Sha256::Final() {
    Sha256Digest digest{};
    SHA256_Final(digest.data(), &state_);
    // Started afresh here, so the same object can take the next piece without a new one being
    // made.
    SHA256_Init(&state_);
    return digest;
}

std::string DigestHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

std::optional<Sha256Digest> ParseDigestHex(std::string_view text) {
    Sha256Digest digest{};
    // The exact length is settled first, which keeps both indexes in the loop within the text.
    if (text.size() != digest.size() * 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = value(text[2 * i]);
        const int low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The high digit comes first, as DigestHex writes it: "a5" gives 10 << 4 | 5, which is
        // 165.
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}

}  // namespace quendra

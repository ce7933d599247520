// SHA-256 of data as they pass, for the whole-file and piece digests beside a split set.
#pragma once

#include <openssl/sha.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendra {

using Sha256Digest = std::array<uint8_t, 32>;

// OpenSSL's block function takes the processor's SHA instructions where it has them.
class Sha256 {
public:
    Sha256() { SHA256_Init(&state_); }
    void Update(const void* bytes, size_t length) { SHA256_Update(&state_, bytes, length); }
    // The digest of everything so far; the state starts again after it.
    Sha256Digest Final();

private:
    SHA256_CTX state_;
};

// 64 lower-case hexadecimal digits.
std::string DigestHex(const Sha256Digest& digest);
// 64 hexadecimal digits of either case; nullopt for anything else.
std::optional<Sha256Digest> ParseDigestHex(std::string_view text);

}  // namespace quendra

#include "shared/gf16.h"

#include <array>
#include <cstring>

namespace quendra {

namespace {

constexpr uint32_t kPolynomial = 0x1100B;
constexpr uint32_t kOrder = 65535;

struct Tables {
    std::array<uint16_t, 65536> log{};
    std::array<uint16_t, 2 * kOrder> exp{};  // doubled, so that a sum of two logs needs no modulo
    Tables() {
        uint32_t value = 1;
        for (uint32_t n = 0; n < kOrder; ++n) {
            exp[n] = exp[n + kOrder] = static_cast<uint16_t>(value);
            log[value] = static_cast<uint16_t>(n);
            value <<= 1;
            if (value & 0x10000) value ^= kPolynomial;
        }
    }
};

const Tables& FieldTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

uint16_t Gf16::Multiply(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const Tables& t = FieldTables();
    return t.exp[t.log[a] + t.log[b]];
}

uint16_t Gf16::Exp(uint32_t n) {
    return FieldTables().exp[n % kOrder];
}

uint16_t Gf16::Power(uint16_t base, uint32_t exponent) {
    if (exponent == 0) return 1;
    if (base == 0) return 0;
    const Tables& t = FieldTables();
    return t.exp[static_cast<uint32_t>((static_cast<uint64_t>(t.log[base]) * exponent) % kOrder)];
}

// The product of a word with the factor is the XOR of the products of its two bytes: two tables of
// 256 entries stay in the cache where one of 65536 would not.
void Gf16MultiplyAdd(uint8_t* target, const uint8_t* source, size_t length, uint16_t factor) {
    if (factor == 0) return;
    uint16_t low[256], high[256];
    for (uint32_t b = 0; b < 256; ++b) {
        low[b] = Gf16::Multiply(static_cast<uint16_t>(b), factor);
        high[b] = Gf16::Multiply(static_cast<uint16_t>(b << 8), factor);
    }
    for (size_t i = 0; i + 1 < length; i += 2) {
        const uint16_t product = low[source[i]] ^ high[source[i + 1]];
        target[i] ^= static_cast<uint8_t>(product);
        target[i + 1] ^= static_cast<uint8_t>(product >> 8);
    }
}

}  // namespace quendra

// Arithmetic in GF(2^16) with the generator polynomial x^16 + x^12 + x^3 + x + 1, the field of the
// PAR2 recovery data: words are 16-bit little-endian, addition is XOR.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendra {

class Gf16 {
public:
    static uint16_t Multiply(uint16_t a, uint16_t b);
    // 2 to the power n (n taken modulo 65535).
    static uint16_t Exp(uint32_t n);
    static uint16_t Power(uint16_t base, uint32_t exponent);
};

// target[i] ^= factor * source[i] over the little-endian words of length bytes (a multiple of 2).
void Gf16MultiplyAdd(uint8_t* target, const uint8_t* source, size_t length, uint16_t factor);

}  // namespace quendra

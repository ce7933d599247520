#include "shared/crc32_zeros.h"

namespace quendra {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
constexpr uint32_t kOne = 0x80000000;  // the polynomial 1 in the reflected order

// a * b modulo the polynomial, both in the reflected order.
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

}  // namespace

uint32_t Crc32OverZeros(uint32_t crc, uint64_t count) {
    // A zero byte multiplies the register by x^8: count of them by x^(8 count), by squaring.
    uint32_t power = kOne;
    uint32_t square = MultiplyModulo(kOne >> 8, kOne);  // x^8
    for (uint64_t n = count; n != 0; n >>= 1) {
        if (n & 1) power = MultiplyModulo(power, square);
        square = MultiplyModulo(square, square);
    }
    return ~MultiplyModulo(power, ~crc);
}

}  // namespace quendra

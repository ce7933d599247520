#include "shared/crc32_zeros.h"

#include <array>
#include <cstddef>

namespace quendra {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
constexpr uint32_t kOne = 0x80000000;  // the polynomial 1 in the reflected order

// a * b modulo the polynomial, both in the reflected order.
constexpr uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * 2^k) for every k: a count of zero bytes multiplies by one of these per bit set.
constexpr std::array<uint32_t, 64> kSquares = [] {
    std::array<uint32_t, 64> squares{};
    squares[0] = MultiplyModulo(kOne >> 8, kOne);  // x^8
    for (std::size_t k = 1; k < squares.size(); ++k) squares[k] = MultiplyModulo(squares[k - 1], squares[k - 1]);
    return squares;
}();

// The register multiplied by x^(8 count): what count zero bytes do to it.
uint32_t ShiftedByZeros(uint32_t value, uint64_t count) {
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if (count & 1) value = MultiplyModulo(kSquares[k], value);
    }
    return value;
}

}  // namespace

uint32_t Crc32OverZeros(uint32_t crc, uint64_t count) {
    return ~ShiftedByZeros(~crc, count);
}

uint32_t Crc32PowerOfX(uint64_t n) {
    uint32_t power = kOne;
    for (uint32_t square = kOne >> 1; n != 0; n >>= 1, square = MultiplyModulo(square, square)) {
        if (n & 1) power = MultiplyModulo(power, square);
    }
    return power;
}

uint32_t Crc32Join(uint32_t first, uint32_t second, uint64_t secondLength) {
    // Both CRCs start from the inverted register; the second's start carried over its own length
    // cancels against the first's register, carried the same way.
    return ShiftedByZeros(first, secondLength) ^ second;
}

}  // namespace quendra

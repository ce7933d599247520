// CRC-32 by carry-less multiplication: the bytes are folded 64 at a time into four 128-bit
// remainders that stand for them modulo the polynomial, and the last remainder goes through the table
// code. Compiled alone for PCLMULQDQ; called only where the processor has it.
#include "shared/crc32_pclmul.h"

#include <immintrin.h>

#include "shared/crc32_zeros.h"
#include "shared/par2_packets.h"

namespace quendra {

namespace {

// The two factors that carry a 128-bit block forward by distance bits: its low (earlier) half by
// x^(distance + 64), its high half by x^distance, each less one for the product's shift by one bit;
// placed at the top of each 64-bit half, as the reflected order has it.
__m128i FoldFactors(uint64_t distance) {
    const uint64_t low = static_cast<uint64_t>(Crc32PowerOfX(distance + 63)) << 32;
    const uint64_t high = static_cast<uint64_t>(Crc32PowerOfX(distance - 1)) << 32;
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

__m128i Fold(__m128i block, __m128i factors, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(block, factors, 0x00), _mm_clmulepi64_si128(block, factors, 0x11)),
                         next);
}

__m128i Load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}  // namespace

uint32_t Crc32Folded(uint32_t crc, const uint8_t* bytes, size_t length) {
    static const __m128i byFour = FoldFactors(4 * 128);
    static const __m128i byOne = FoldFactors(128);
    if (length < 64) return Crc32(crc, bytes, length);
    // The register's start goes into the first bytes; from there on the register starts at zero.
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load(bytes + 16);
    __m128i x2 = Load(bytes + 32);
    __m128i x3 = Load(bytes + 48);
    size_t done = 64;
    for (; done + 64 <= length; done += 64) {
        x0 = Fold(x0, byFour, Load(bytes + done));
        x1 = Fold(x1, byFour, Load(bytes + done + 16));
        x2 = Fold(x2, byFour, Load(bytes + done + 32));
        x3 = Fold(x3, byFour, Load(bytes + done + 48));
    }
    x0 = Fold(Fold(Fold(x0, byOne, x1), byOne, x2), byOne, x3);
    for (; done + 16 <= length; done += 16) x0 = Fold(x0, byOne, Load(bytes + done));
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x0);
    // The remainder as bytes of a message with a register of zero (Crc32's start of ~0), then the tail.
    return Crc32(Crc32(0xFFFFFFFFu, rest, sizeof rest), bytes + done, length - done);
}

}  // namespace quendra

/*
 * Supplies the 128-bit operations for the shared shuffle kernel and instantiates it with them.
 */
#include <tmmintrin.h>

#include "shared/gf16_kernel.h"

namespace quendra {
namespace {

struct Sse {
    using Register = __m128i;
    // The aligned load needs a 16-byte boundary, which each 16-byte row of the alignas(64) table
    // has.
    static Register Broadcast(const uint8_t* row) { return _mm_load_si128(reinterpret_cast<const __m128i*>(row)); }
    static Register Bytes(int value) { return _mm_set1_epi8(static_cast<char>(value)); }
    static Register Words(int value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static Register Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, Register v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Register And(Register a, Register b) { return _mm_and_si128(a, b); }
    static Register Xor(Register a, Register b) { return _mm_xor_si128(a, b); }
    static Register Shift8(Register a) { return _mm_srli_epi16(a, 8); }
    // Shifts whole words, so bits cross between bytes: 0x1234 gives 0x0123, and the kernel's
    // nibble mask then cuts the low byte 0x23 to 3.
    static Register Shift4(Register a) { return _mm_srli_epi16(a, 4); }
    // Saturation changes nothing here, as the kernel passes words of at most 255.
    static Register Pack(Register a, Register b) { return _mm_packus_epi16(a, b); }
    static Register Shuffle(Register table, Register index) { return _mm_shuffle_epi8(table, index); }
    static Register UnpackLow(Register a, Register b) { return _mm_unpacklo_epi8(a, b); }
    static Register UnpackHigh(Register a, Register b) { return _mm_unpackhi_epi8(a, b); }
};

}  // namespace

// For length 100 it returns 96; the last 4 bytes are left to the caller.
size_t Gf16MultiplyAddSsse3(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t) {
    return Gf16ShuffleMultiplyAdd<Sse>(target, source, length, t);
}

}  // namespace quendra

/*
 * Supplies the 512-bit operations with which the shared shuffle template is instantiated for
 * AVX-512. The byte and word operations need the BW extension, not just the foundation set, so
 * this may run only where that is present.
 */
#include <immintrin.h>

#include "shared/gf16_kernel.h"

namespace quendra {
namespace {

struct Avx512 {
    using Register = __m512i;
    // All four 128-bit lanes receive the same row, because Shuffle cannot reach into another lane.
    // The row must be 16-byte aligned.
    static Register Broadcast(const uint8_t* row) {
        // The masked form with every lane taken: GCC 12 warns at -O3 of the plain form's undefined start value.
        return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(row)));
    }
    static Register Bytes(int value) { return _mm512_set1_epi8(static_cast<char>(value)); }
    static Register Words(int value) { return _mm512_set1_epi16(static_cast<short>(value)); }
    static Register Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, Register v) { _mm512_storeu_si512(p, v); }
    static Register And(Register a, Register b) { return _mm512_and_si512(a, b); }
    static Register Xor(Register a, Register b) { return _mm512_xor_si512(a, b); }
    static Register Shift8(Register a) { return _mm512_srli_epi16(a, 8); }
    // Shifts whole words, so bits of the high byte enter the low one: 0x1234 becomes 0x0123.
    // Masking with 0x0F per byte leaves the nibbles 1 and 3.
    static Register Shift4(Register a) { return _mm512_srli_epi16(a, 4); }
    static Register Pack(Register a, Register b) { return _mm512_packus_epi16(a, b); }
    static Register Shuffle(Register table, Register index) { return _mm512_shuffle_epi8(table, index); }
    static Register UnpackLow(Register a, Register b) { return _mm512_unpacklo_epi8(a, b); }
    static Register UnpackHigh(Register a, Register b) { return _mm512_unpackhi_epi8(a, b); }
};

}  // namespace

size_t Gf16MultiplyAddAvx512(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t) {
    return Gf16ShuffleMultiplyAdd<Avx512>(target, source, length, t);
}

}  // namespace quendra

/*
 * Supplies the 256-bit operations with which the shared shuffle template is instantiated for AVX2.
 * The struct has no state, and its place in the anonymous namespace keeps that instantiation local
 * to this translation unit.
 */
#include <immintrin.h>

#include "shared/gf16_kernel.h"

namespace quendra {
namespace {

struct Avx2 {
    using Register = __m256i;
    // The byte shuffle looks up within each 128-bit half separately, so both halves need the same
    // 16-byte row. The row must be 16-byte aligned; Load and Store accept any address.
    static Register Broadcast(const uint8_t* row) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(row)));
    }
    static Register Bytes(int value) { return _mm256_set1_epi8(static_cast<char>(value)); }
    static Register Words(int value) { return _mm256_set1_epi16(static_cast<short>(value)); }
    static Register Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, Register v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Register And(Register a, Register b) { return _mm256_and_si256(a, b); }
    static Register Xor(Register a, Register b) { return _mm256_xor_si256(a, b); }
    static Register Shift8(Register a) { return _mm256_srli_epi16(a, 8); }
    static Register Shift4(Register a) { return _mm256_srli_epi16(a, 4); }
    // Saturates words above 255, so inputs must already be reduced to one byte, as Shift8 does.
    static Register Pack(Register a, Register b) { return _mm256_packus_epi16(a, b); }
    static Register Shuffle(Register table, Register index) { return _mm256_shuffle_epi8(table, index); }
    static Register UnpackLow(Register a, Register b) { return _mm256_unpacklo_epi8(a, b); }
    static Register UnpackHigh(Register a, Register b) { return _mm256_unpackhi_epi8(a, b); }
};

}  // namespace

size_t Gf16MultiplyAddAvx2(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t) {
    return Gf16ShuffleMultiplyAdd<Avx2>(target, source, length, t);
}

}  // namespace quendra

// The 256-bit register operations of the AVX2 Camellia kernels, with SubBytes on the whole register
// (VAES) or on its two halves (AES-NI alone). Internal linkage: each kernel file has its own copy,
// compiled for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "shared/camellia_aesni_boxes.h"

namespace quendra::camellia {
namespace {

template <bool WideAes>
struct Avx2Ops {
    using Reg = __m256i;
    static constexpr int kLanes = 2;

    static Reg Table(const std::uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Reg Spread(const std::uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    static Reg TopBit(Reg a) { return _mm256_abs_epi8(_mm256_cmpgt_epi8(_mm256_setzero_si256(), a)); }
    static Reg Shuffle(Reg table, Reg index) { return _mm256_shuffle_epi8(table, index); }
    static Reg ShiftRight4(Reg a) { return _mm256_srli_epi16(a, 4); }
    static Reg UnpackLow(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHigh(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }

    static Reg SubBytes(Reg a) {
        if constexpr (WideAes) {
            return _mm256_aesenclast_epi128(a, _mm256_setzero_si256());
        } else {
            const __m128i low = _mm_aesenclast_si128(_mm256_castsi256_si128(a), _mm_setzero_si128());
            const __m128i high = _mm_aesenclast_si128(_mm256_extracti128_si256(a, 1), _mm_setzero_si128());
            return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        }
    }

    // Row i holds the blocks that follow each other there; every lane still gets 16 blocks.
    static void LoadRows(const std::uint8_t* data, Reg r[16]) {
        for (int i = 0; i < 16; ++i) {
            r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + sizeof(Reg) * i));
        }
    }
    static void StoreRows(const Reg r[16], std::uint8_t* data) {
        for (int i = 0; i < 16; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + sizeof(Reg) * i), r[i]);
    }

    template <int Box>
    static Reg Sbox(Reg x) {
        return AesBoxes<Avx2Ops>::template Sbox<Box>(x);
    }
};

}  // namespace
}  // namespace quendra::camellia

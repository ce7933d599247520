// Camellia with AES-NI and 128-bit AVX, 16 blocks at a time. Compiled with -mavx -maes alone.
#include <immintrin.h>

#include "shared/camellia_aesni_boxes.h"
#include "shared/camellia_kernel.h"
#include "shared/camellia_kernels.h"

namespace quendra::camellia {
namespace {

struct Avx {
    using Reg = __m128i;
    static constexpr int kLanes = 1;

    // Needs a 16-byte aligned address, which kAesBoxes provides through alignas(16); Spread
    // accepts any address.
    static Reg Table(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static Reg Spread(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm_add_epi8(a, b); }
    // The comparison turns a byte with bit 7 set into 0xFF, that is -1, and the absolute value
    // makes it 1: 0x80 gives 1, 0x7F gives 0.
    static Reg TopBit(Reg a) { return _mm_abs_epi8(_mm_cmpgt_epi8(_mm_setzero_si128(), a)); }
    static Reg Shuffle(Reg table, Reg index) { return _mm_shuffle_epi8(table, index); }
    // The shift works on 16-bit units, so bits of the upper byte enter the lower one: 0xAB12
    // becomes 0x0AB1. Affine therefore masks the result before using it as an index.
    static Reg ShiftRight4(Reg a) { return _mm_srli_epi16(a, 4); }
    static Reg SubBytes(Reg a) { return _mm_aesenclast_si128(a, _mm_setzero_si128()); }
    static Reg UnpackLow(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHigh(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }

    static void LoadRows(const std::uint8_t* data, Reg r[16]) {
        for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
    }
    static void StoreRows(const Reg r[16], std::uint8_t* data) {
        for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 16 * i), r[i]);
    }

    template <int Box>
    static Reg Sbox(Reg x) {
        return AesBoxes<Avx>::Sbox<Box>(x);
    }
};

}  // namespace

// Overwrites 256 bytes of data per group; a count of zero or less leaves data untouched.
void BlocksAvx(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
    Kernel<Avx>::Run(keys, data, groups);
}

}  // namespace quendra::camellia

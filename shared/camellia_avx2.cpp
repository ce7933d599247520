// Camellia with VAES and AVX2, 32 blocks at a time.
// Compiled with -mavx2 -mvaes -maes alone.
#include <immintrin.h>

#include "shared/camellia_aesni_boxes.h"
#include "shared/camellia_kernel.h"
#include "shared/camellia_kernels.h"

namespace quendra::camellia {
namespace {

struct Avx2 {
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
    static Reg SubBytes(Reg a) { return _mm256_aesenclast_epi128(a, _mm256_setzero_si256()); }
    static Reg UnpackLow(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHigh(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }

    // Row i holds the blocks that follow each other there; every lane still gets 16 blocks.
    static void LoadRows(const std::uint8_t* data, Reg r[16]) {
        for (int i = 0; i < 16; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + sizeof(Reg) * i));
    }
    static void StoreRows(const Reg r[16], std::uint8_t* data) {
        for (int i = 0; i < 16; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + sizeof(Reg) * i), r[i]);
    }

    template <int Box>
    static Reg Sbox(Reg x) {
        return AesBoxes<Avx2>::Sbox<Box>(x);
    }
};

}  // namespace

void BlocksAvx2(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
    Kernel<Avx2>::Groups(keys, data, groups);
}

}  // namespace quendra::camellia

// Camellia with GFNI and AVX-512, 64 blocks at a time. GF2P8AFFINEQB applies the input map,
// GF2P8AFFINEINVQB the inversion and the output map. Compiled with -mavx512f -mavx512bw -mgfni
// alone.
#include <immintrin.h>

#include <cstring>

#include "shared/camellia_kernel.h"
#include "shared/camellia_kernels.h"
#include "shared/camellia_sbox.h"

namespace quendra::camellia {
namespace {

struct GfniBox {
    std::uint64_t into;
    std::uint64_t from;
    std::uint8_t intoConstant;
    std::uint8_t fromConstant;
};

consteval GfniBox GfniBoxOf(const AffineMap& into, const AffineMap& from) {
    return {AffineMatrixOf(into), AffineMatrixOf(from), into.constant, from.constant};
}

constexpr GfniBox kGfniBoxes[4] = {
    GfniBoxOf(kIntoAesField, kFromInverse),
    GfniBoxOf(kIntoAesField, RotatedOutput(kFromInverse, 1)),
    GfniBoxOf(kIntoAesField, RotatedOutput(kFromInverse, 7)),
    GfniBoxOf(RotatedInput(kIntoAesField, 1), kFromInverse),
};

struct Avx512 {
    using Reg = __m512i;
    static constexpr int kLanes = 4;

    // Four copies of the byte as one broadcast element: the XOR takes it straight from memory.
    static Reg Spread(const std::uint8_t* p) {
        int copies;
        std::memcpy(&copies, p, sizeof copies);
        return _mm512_set1_epi32(copies);
    }
    static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
    static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_epi8(a, b); }
    static Reg TopBit(Reg a) { return _mm512_and_si512(_mm512_srli_epi16(a, 7), _mm512_set1_epi8(1)); }
    static Reg UnpackLow(Reg a, Reg b) { return _mm512_unpacklo_epi8(a, b); }
    static Reg UnpackHigh(Reg a, Reg b) { return _mm512_unpackhi_epi8(a, b); }

    // Row i holds the blocks that follow each other there; every lane still gets 16 blocks.
    static void LoadRows(const std::uint8_t* data, Reg r[16]) {
        for (int i = 0; i < 16; ++i)
            r[i] = _mm512_loadu_si512(reinterpret_cast<const __m512i*>(data + sizeof(Reg) * i));
    }
    static void StoreRows(const Reg r[16], std::uint8_t* data) {
        for (int i = 0; i < 16; ++i) _mm512_storeu_si512(reinterpret_cast<__m512i*>(data + sizeof(Reg) * i), r[i]);
    }

    // The constants as template arguments: the instructions take them as immediates.
    template <std::uint8_t IntoConstant, std::uint8_t FromConstant>
    static Reg Boxed(Reg x, std::uint64_t into, std::uint64_t from) {
        const Reg y = _mm512_gf2p8affine_epi64_epi8(x, _mm512_set1_epi64(static_cast<long long>(into)), IntoConstant);
        return _mm512_gf2p8affineinv_epi64_epi8(y, _mm512_set1_epi64(static_cast<long long>(from)), FromConstant);
    }

    template <int Box>
    static Reg Sbox(Reg x) {
        constexpr GfniBox box = kGfniBoxes[Box - 1];
        return Boxed<box.intoConstant, box.fromConstant>(x, box.into, box.from);
    }
};

}  // namespace

void BlocksAvx512(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
    Kernel<Avx512>::Run(keys, data, groups);
}

}  // namespace quendra::camellia

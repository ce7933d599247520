// The s-boxes through AES's SubBytes (AESENCLAST with a zero round key) between two affine maps,
// each applied as two nibble lookups. Shared by the AES-NI kernels; internal linkage only.
#pragma once

#include <cstdint>

#include "shared/camellia_sbox.h"

namespace quendra::camellia {
namespace {

struct AesBoxTables {
    NibbleTables into[2];  // s1..s3; s4 with its input rotated
    NibbleTables from[3];  // s1 and s4; s2; s3
    std::uint8_t unshift[16];
    std::uint8_t lowNibble[16];
};

// AESENCLAST shifts the rows after SubBytes: the bytes are moved back beforehand.
alignas(16) constexpr AesBoxTables kAesBoxes = {
    {NibblesOf(kIntoAesField), NibblesOf(RotatedInput(kIntoAesField, 1))},
    {NibblesOf(kFromSubBytes), NibblesOf(RotatedOutput(kFromSubBytes, 1)),
     NibblesOf(RotatedOutput(kFromSubBytes, 7))},
    {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3},
    {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15},
};

// Ops: Reg, Table(16 bytes), And, Xor, Shuffle, ShiftRight4, SubBytes.
template <class Ops>
struct AesBoxes {
    using R = typename Ops::Reg;

    static R Affine(R x, const NibbleTables& t) {
        const R mask = Ops::Table(kAesBoxes.lowNibble);
        const R low = Ops::Shuffle(Ops::Table(t.low), Ops::And(x, mask));
        const R high = Ops::Shuffle(Ops::Table(t.high), Ops::And(Ops::ShiftRight4(x), mask));
        return Ops::Xor(low, high);
    }

    template <int Box>
    static R Sbox(R x) {
        const R y = Affine(x, kAesBoxes.into[Box == 4 ? 1 : 0]);
        const R inverted = Ops::SubBytes(Ops::Shuffle(y, Ops::Table(kAesBoxes.unshift)));
        return Affine(inverted, kAesBoxes.from[Box == 2 ? 1 : Box == 3 ? 2 : 0]);
    }
};

}  // namespace
}  // namespace quendra::camellia

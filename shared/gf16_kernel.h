// The body of the shuffle kernels, for one vector width V (a traits type of the including file,
// compiled for its instruction set). Two registers of interleaved words are split into their low and
// high bytes, each nibble looks up its share of the product's bytes, and the bytes are interleaved
// again; the packs and unpacks work within 128-bit lanes alike, so they undo each other on every width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/gf16_paths.h"

namespace quendra {
namespace {

template <class V>
size_t Gf16ShuffleMultiplyAdd(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t) {
    using R = typename V::Register;
    R table[8];
    for (int i = 0; i < 8; ++i) table[i] = V::Broadcast(t.bytes[i]);
    const R nibble = V::Bytes(0x0F);
    const R lowBytes = V::Words(0x00FF);
    constexpr size_t kStep = 2 * sizeof(R);
    size_t done = 0;
    for (; done + kStep <= length; done += kStep) {
        const R a = V::Load(source + done);
        const R b = V::Load(source + done + sizeof(R));
        const R low = V::Pack(V::And(a, lowBytes), V::And(b, lowBytes));
        const R high = V::Pack(V::Shift8(a), V::Shift8(b));
        const R n0 = V::And(low, nibble);
        const R n1 = V::And(V::Shift4(low), nibble);
        const R n2 = V::And(high, nibble);
        const R n3 = V::And(V::Shift4(high), nibble);
        const R productLow = V::Xor(V::Xor(V::Shuffle(table[0], n0), V::Shuffle(table[2], n1)),
                                    V::Xor(V::Shuffle(table[4], n2), V::Shuffle(table[6], n3)));
        const R productHigh = V::Xor(V::Xor(V::Shuffle(table[1], n0), V::Shuffle(table[3], n1)),
                                     V::Xor(V::Shuffle(table[5], n2), V::Shuffle(table[7], n3)));
        V::Store(target + done, V::Xor(V::Load(target + done), V::UnpackLow(productLow, productHigh)));
        V::Store(target + done + sizeof(R),
                 V::Xor(V::Load(target + done + sizeof(R)), V::UnpackHigh(productLow, productHigh)));
    }
    return done;
}

}  // namespace
}  // namespace quendra

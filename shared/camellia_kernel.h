// The byte-sliced Camellia of many blocks at once, written once over a vector type: each kernel
// file includes it with its own traits and its own instruction set. Everything here has internal
// linkage, so that no function compiled for one instruction set is shared with another file.
//
// A group is 16 blocks per 128-bit lane. After the transposition register i holds byte i of every
// block, so the F-function's P layer is XORs of whole registers, and FL's rotation is a carry
// between the registers of a 32-bit word. The traits give the s-boxes (Sbox<1..4>) and the lane
// operations.
#pragma once

#include <cstdint>

#include "shared/camellia_schedule.h"

namespace quendra::camellia {
namespace {

template <class V>
struct Kernel {
    using R = typename V::Reg;

    // Rows i and i + 8 interleaved, four times over, transpose a 16 x 16 byte matrix per lane (each
    // step rotates the bits of row and column index by one); the transposition is its own inverse.
    static void Transpose(R r[16]) {
        for (int stage = 0; stage < 4; ++stage) {
            R t[16];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                t[2 * k] = V::UnpackLow(r[k], r[k + 8]);
                t[2 * k + 1] = V::UnpackHigh(r[k], r[k + 8]);
            }
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) r[i] = t[i];
        }
    }

    static R Key(const SpreadByte* key, int i) {
        return V::Spread(key[i]);
    }

    // out ^= F(in, key) on eight byte registers. The right half's boxes come first: each output
    // takes all of the right bytes but one, so that only those four sums stay in registers while
    // the left half's boxes are computed.
    static void Round(const R* in, R* out, const SpreadByte* key) {
        const R t4 = V::template Sbox<2>(V::Xor(in[4], Key(key, 4)));
        const R t5 = V::template Sbox<3>(V::Xor(in[5], Key(key, 5)));
        const R t6 = V::template Sbox<4>(V::Xor(in[6], Key(key, 6)));
        const R t7 = V::template Sbox<1>(V::Xor(in[7], Key(key, 7)));
        const R right = V::Xor(V::Xor(t4, t5), V::Xor(t6, t7));
        const R r0 = V::Xor(right, t4), r1 = V::Xor(right, t5), r2 = V::Xor(right, t6), r3 = V::Xor(right, t7);
        const R t0 = V::template Sbox<1>(V::Xor(in[0], Key(key, 0)));
        const R t1 = V::template Sbox<2>(V::Xor(in[1], Key(key, 1)));
        const R t2 = V::template Sbox<3>(V::Xor(in[2], Key(key, 2)));
        const R t3 = V::template Sbox<4>(V::Xor(in[3], Key(key, 3)));
        // y1..y4 take all of the left bytes but one, y5..y8 two neighbours of them.
        const R left = V::Xor(V::Xor(t0, t1), V::Xor(t2, t3));
        out[0] = V::Xor(out[0], V::Xor(V::Xor(left, t1), r0));
        out[1] = V::Xor(out[1], V::Xor(V::Xor(left, t2), r1));
        out[2] = V::Xor(out[2], V::Xor(V::Xor(left, t3), r2));
        out[3] = V::Xor(out[3], V::Xor(V::Xor(left, t0), r3));
        out[4] = V::Xor(out[4], V::Xor(V::Xor(t0, t1), r0));
        out[5] = V::Xor(out[5], V::Xor(V::Xor(t1, t2), r1));
        out[6] = V::Xor(out[6], V::Xor(V::Xor(t2, t3), r2));
        out[7] = V::Xor(out[7], V::Xor(V::Xor(t3, t0), r3));
    }

    // (x & k) <<< 1 of the 32-bit word in four byte registers, first most significant.
    static void RotatedAnd(const R* x, const SpreadByte* key, R* out) {
        R a[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) a[i] = V::And(x[i], Key(key, i));
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) out[i] = V::Or(V::Add(a[i], a[i]), V::TopBit(a[(i + 1) & 3]));
    }

    static void Fl(R* x, const SpreadByte* key) {
        R rotated[4];
        RotatedAnd(x, key, rotated);
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) x[4 + i] = V::Xor(x[4 + i], rotated[i]);
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) x[i] = V::Xor(x[i], V::Or(x[4 + i], Key(key, 4 + i)));
    }

    static void FlInverse(R* y, const SpreadByte* key) {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) y[i] = V::Xor(y[i], V::Or(y[4 + i], Key(key, 4 + i)));
        R rotated[4];
        RotatedAnd(y, key, rotated);
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) y[4 + i] = V::Xor(y[4 + i], rotated[i]);
    }

    static void Group(const RoundKeys& keys, std::uint8_t* data, std::uintptr_t callStack) {
#if defined(_WIN64) && defined(__GNUC__)
        // How far below the caller's stack this frame's spill slots lie, to 64 bytes.
        __atomic_store_n(&frameOffset_, int((callStack - StackPointer()) & 63), __ATOMIC_RELAXED);
#else
        (void)callStack;
#endif
        R r[16];
        V::LoadRows(data, r);
        Transpose(r);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) r[i] = V::Xor(r[i], Key(keys.whiten, i));
        for (int round = 0; round < keys.rounds; round += 6) {
            if (round > 0) {
                Fl(r, keys.fl[round / 6 - 1]);
                FlInverse(r + 8, keys.fl[round / 6 - 1] + 8);
            }
            for (int pair = round; pair < round + 6; pair += 2) {
                Round(r, r + 8, keys.round[pair]);
                Round(r + 8, r, keys.round[pair + 1]);
            }
        }
        R out[16];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            out[i] = V::Xor(r[8 + i], Key(keys.finish, i));
            out[8 + i] = V::Xor(r[i], Key(keys.finish, 8 + i));
        }
        Transpose(out);
        V::StoreRows(out, data);
    }

    __attribute__((always_inline)) static std::uintptr_t StackPointer() {
        std::uintptr_t sp = 0;
#if defined(__x86_64__)
        __asm__ volatile("mov %%rsp, %0" : "=r"(sp));
#endif
        return sp;
    }

    __attribute__((noinline)) static void Groups(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups,
                                                 std::uintptr_t callStack) {
        for (std::int64_t g = 0; g < groups; ++g, data += 16 * 16 * V::kLanes) Group(keys, data, callStack);
    }

    // mingw-w64's GCC places 32- and 64-byte spill slots as if the stack were aligned for them, which
    // the Windows ABI does not promise (the moves are unaligned ones, so this is speed only): the
    // groups run one call deeper, on a stack moved so that their frame meets 64 bytes, as the first
    // group has measured it; otherwise most spills straddle a cache line.
    static void Run(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
        std::uintptr_t callStack = 0;
#if defined(_WIN64) && defined(__GNUC__)
        const std::uintptr_t sp = StackPointer();
        const std::uintptr_t pad = (sp - std::uintptr_t(__atomic_load_n(&frameOffset_, __ATOMIC_RELAXED))) & 63;
        void* room = __builtin_alloca_with_align(pad, 128);
        __asm__ volatile("" : : "r"(room) : "memory");
        callStack = sp - pad;
#endif
        Groups(keys, data, groups, callStack);
    }

    static inline int frameOffset_ = 0;
};

}  // namespace
}  // namespace quendra::camellia

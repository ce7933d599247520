// The ways of the GF(2^16) region multiply-add: byte shuffles on the widest vector registers that
// the processor and the system offer, chosen once at run time, or the portable tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendra {

enum class Gf16Path {
    Portable,  // two 256-entry tables of words
    Ssse3,     // PSHUFB: 32 bytes a step
    Avx2,      // VPSHUFB on 256 bits: 64 bytes a step
    Avx512,    // VPSHUFB on 512 bits (AVX-512BW): 128 bytes a step
};

bool Gf16PathAvailable(Gf16Path path);
Gf16Path Gf16PathInUse();
// For tests and benches: the path to use from now on; false, and nothing changes, when the
// processor lacks it.
bool UseGf16Path(Gf16Path path);
const char* Gf16PathName(Gf16Path path);

// The split tables of one factor: for each nibble k of a word (0 the low nibble of the low byte),
// the low and then the high bytes of factor * (n << 4k) for n = 0..15.
struct Gf16NibbleTables {
    alignas(64) uint8_t bytes[8][16];
};

// The vector kernels: process the leading whole steps of length and return how many bytes they took.
size_t Gf16MultiplyAddSsse3(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t);
size_t Gf16MultiplyAddAvx2(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t);
size_t Gf16MultiplyAddAvx512(uint8_t* target, const uint8_t* source, size_t length, const Gf16NibbleTables& t);

}  // namespace quendra

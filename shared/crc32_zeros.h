// CRC-32 (the polynomial of zip) carried over a run of zero bytes without reading them: the zeros
// that fill a file's last PAR2 slice cost a few dozen steps instead of a pass over the slice. The
// same step joins the CRCs of two stretches taken apart (on different threads) into the CRC of both.
#pragma once

#include <cstdint>

namespace quendra {

// What Crc32(crc, zeros, count) gives for count zero bytes.
uint32_t Crc32OverZeros(uint32_t crc, uint64_t count);

// x^n modulo the polynomial, in the reflected order of the CRC's register (bit 31 is x^0).
uint32_t Crc32PowerOfX(uint64_t n);

// What Crc32 gives over a stretch and the secondLength bytes after it, from Crc32(0, ...) of each.
uint32_t Crc32Join(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace quendra

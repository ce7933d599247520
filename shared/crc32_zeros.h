// CRC-32 (the polynomial of zip) carried over a run of zero bytes without reading them: the zeros
// that fill a file's last PAR2 slice cost a few dozen steps instead of a pass over the slice.
#pragma once

#include <cstdint>

namespace quendra {

// What Crc32(crc, zeros, count) gives for count zero bytes.
uint32_t Crc32OverZeros(uint32_t crc, uint64_t count);

}  // namespace quendra

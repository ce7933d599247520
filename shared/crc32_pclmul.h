// CRC-32 (the polynomial of zip) with the processor's carry-less multiplication: the same results as
// Crc32, several times as fast. Only on x86-64 processors with PCLMULQDQ (ProcessorFeatures().pclmul).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendra {

uint32_t Crc32Folded(uint32_t crc, const uint8_t* bytes, size_t length);

}  // namespace quendra

// The vector kernels, each compiled for its own instruction set; call one only where the processor
// and the system have it (camellia_vector.h chooses). Each processes whole groups in place.
#pragma once

#include <cstdint>

#include "shared/camellia_schedule.h"

namespace quendra::camellia {

// AES-NI with 128-bit AVX: groups of 16 blocks.
void BlocksAvx(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups);
// AES-NI with AVX2: groups of 32 blocks.
void BlocksAvx2(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups);
// VAES with AVX2: groups of 32 blocks.
void BlocksVaes(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups);
// GFNI with AVX-512: groups of 64 blocks.
void BlocksAvx512(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups);

}  // namespace quendra::camellia

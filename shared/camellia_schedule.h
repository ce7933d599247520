// Camellia's subkeys (RFC 3713) laid out for the byte-sliced kernels: in the order a block meets
// them, each 64-bit subkey as its eight bytes, most significant first, and each byte 16 times over,
// so that a kernel reads it into a whole register with a plain load.
#pragma once

#include <cstdint>

namespace quendra::camellia {

using SpreadByte = std::uint8_t[16];

struct alignas(16) RoundKeys {
    SpreadByte whiten[16];  // into the left half (0..7) and the right half (8..15)
    SpreadByte round[24][8];
    SpreadByte fl[3][16];   // FL on the left half with 0..7, FL^-1 on the right half with 8..15
    SpreadByte finish[16];  // into the right half (0..7) and the left half (8..15), which then swap
    int rounds = 0;         // 18 or 24
};

struct Schedule {
    RoundKeys encrypt{};
    RoundKeys decrypt{};
    int bits = 0;  // 0: nothing scheduled
};

// key holds bits / 8 bytes; bits 128, 192 or 256.
void ScheduleKey(Schedule& schedule, const std::uint8_t* key, int bits);

// One block through the round keys without vectors, in place: the reference of the kernels'
// layout.
void ScalarBlock(const RoundKeys& keys, std::uint8_t block[16]);

}  // namespace quendra::camellia

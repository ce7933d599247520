// FAT type of a volume from its boot sector (the BIOS parameter block).
#pragma once

#include <array>
#include <cstdint>

namespace quendra {

using BootSector = std::array<std::uint8_t, 512>;

// 1 FAT12 (below 4085 data clusters), 2 FAT16 (below 65525), 3 FAT32 (otherwise);
// 0 when the parameter block cannot describe a FAT volume (no sector or cluster size, no FAT, no FAT
// size or no sectors, or more reserved, FAT and root-directory sectors than the volume has).
int FatType(const BootSector& sector);

}  // namespace quendra

#include "shared/fat_type.h"

namespace quendra {
namespace {

std::uint32_t Read16(const BootSector& s, std::size_t at) {
    return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8;
}
std::uint32_t Read32(const BootSector& s, std::size_t at) {
    return Read16(s, at) | Read16(s, at + 2) << 16;
}

}  // namespace

int FatType(const BootSector& sector) {
    const std::uint32_t bytesPerSector = Read16(sector, 11);
    const std::uint32_t sectorsPerCluster = sector[13];
    const std::uint32_t reservedSectors = Read16(sector, 14);
    const std::uint32_t fatCount = sector[16];
    const std::uint32_t rootEntries = Read16(sector, 17);
    const std::uint32_t totalSectors16 = Read16(sector, 19);
    const std::uint32_t fatSize16 = Read16(sector, 22);
    const std::uint32_t totalSectors = totalSectors16 != 0 ? totalSectors16 : Read32(sector, 32);
    const std::uint32_t fatSize = fatSize16 != 0 ? fatSize16 : Read32(sector, 36);
    // A blank or foreign sector would divide by zero or wrap around to a "FAT32" of billions of clusters.
    if (bytesPerSector == 0 || sectorsPerCluster == 0) return 0;
    // An NTFS or exFAT boot sector has none of these in the parameter block, and would count as FAT12.
    if (fatCount == 0 || fatSize == 0 || totalSectors == 0) return 0;
    const std::uint64_t rootDirSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    const std::uint64_t metaSectors = reservedSectors + std::uint64_t{fatCount} * fatSize + rootDirSectors;
    if (metaSectors > totalSectors) return 0;
    const std::uint64_t clusters = (totalSectors - metaSectors) / sectorsPerCluster;
    if (clusters < 4085) return 1;
    if (clusters < 65525) return 2;
    return 3;
}

}  // namespace quendra

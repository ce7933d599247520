#include <gtest/gtest.h>

#include <cstdint>

#include "shared/fat_type.h"

namespace quendra {
namespace {

void Put16(BootSector& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<std::uint8_t>(v);
    s[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(BootSector& s, std::size_t at, std::uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}

struct Layout {
    std::uint32_t bytesPerSector = 512;
    std::uint32_t sectorsPerCluster = 4;
    std::uint32_t reserved = 1;
    std::uint32_t fats = 2;
    std::uint32_t rootEntries = 512;  // 32 root-directory sectors at 512 bytes
    std::uint32_t fatSize = 200;
    bool wideFields = false;  // the 32-bit FAT size and total-sector fields, as FAT32 has them
};

// A boot sector whose data area holds exactly the given number of clusters.
BootSector SectorWithClusters(std::uint32_t clusters, const Layout& l = {}) {
    BootSector s{};
    Put16(s, 11, l.bytesPerSector);
    s[13] = static_cast<std::uint8_t>(l.sectorsPerCluster);
    Put16(s, 14, l.reserved);
    s[16] = static_cast<std::uint8_t>(l.fats);
    Put16(s, 17, l.rootEntries);
    const std::uint32_t rootSectors = (l.rootEntries * 32 + l.bytesPerSector - 1) / l.bytesPerSector;
    // A few sectors beyond the last whole cluster must not count.
    const std::uint32_t total =
        l.reserved + l.fats * l.fatSize + rootSectors + clusters * l.sectorsPerCluster + (l.sectorsPerCluster - 1);
    if (l.wideFields) {
        Put32(s, 32, total);
        Put32(s, 36, l.fatSize);
    } else {
        if (total <= 0xFFFF)
            Put16(s, 19, total);
        else
            Put32(s, 32, total);
        Put16(s, 22, l.fatSize);
    }
    return s;
}

TEST(FatTypeTest, ClusterBoundaries) {
    const struct {
        std::uint32_t clusters;
        int type;
    } cases[] = {{1, 1}, {4084, 1}, {4085, 2}, {65524, 2}, {65525, 3}, {2000000, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(FatType(SectorWithClusters(c.clusters)), c.type) << c.clusters;
        Layout wide;
        wide.wideFields = true;
        wide.rootEntries = 0;
        wide.reserved = 32;
        wide.sectorsPerCluster = 8;
        EXPECT_EQ(FatType(SectorWithClusters(c.clusters, wide)), c.type) << c.clusters << " (32-bit fields)";
    }
}

TEST(FatTypeTest, NotAFatParameterBlock) {
    EXPECT_EQ(FatType(BootSector{}), 0);
    BootSector noClusterSize = SectorWithClusters(5000);
    noClusterSize[13] = 0;
    EXPECT_EQ(FatType(noClusterSize), 0);
    BootSector tooSmall = SectorWithClusters(5000);
    Put16(tooSmall, 19, 10);  // fewer sectors than the FATs take
    EXPECT_EQ(FatType(tooSmall), 0);
    // NTFS: sector and cluster size, but no FATs and its sector count in a field of its own.
    BootSector ntfs{};
    Put16(ntfs, 11, 512);
    ntfs[13] = 8;
    Put32(ntfs, 40, 2000000);
    EXPECT_EQ(FatType(ntfs), 0);
    BootSector noFats = SectorWithClusters(5000);
    noFats[16] = 0;
    EXPECT_EQ(FatType(noFats), 0);
}

}  // namespace
}  // namespace quendra

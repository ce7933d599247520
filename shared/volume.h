// Queries below the file system: statistics, boot sector, the disk behind a volume and its identity,
// and the one question the split runner and the restore tool ask: which file system a volume has.
// A volume argument is a drive such as "C:"; its device is "\\.\C:". Device queries fail (quietly
// without report) where the device cannot be opened, as under Wine.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "shared/fat_type.h"

namespace quendra {

// The file-system statistics header (56 bytes; FileSystemType 1 NTFS, 2 FAT, 3 exFAT).
// On failure the record is cleared.
bool FileSystemStatistics(const std::wstring& volume, FILESYSTEM_STATISTICS& record, bool report);
// The first 512 bytes of "\\.\" + volume, or of volume itself (an image file) when the device cannot
// be opened. True only when 512 bytes were read.
bool ReadBootSector(const std::wstring& volume, BootSector& sector);
// The number of the physical disk of the volume's first extent; -1 on failure.
int VolumeDiskNumber(const std::wstring& volume, bool report);
// The 512-byte ATA IDENTIFY DEVICE answer of the disk behind the volume (buffer cleared first).
using AtaIdentity = std::array<std::uint8_t, 512>;
bool AtaIdentify(const std::wstring& volume, AtaIdentity& identity, bool report);
// The fixed part of the storage device descriptor (bus type, removable flag) of the volume's disk.
bool StorageDescriptor(const std::wstring& volume, STORAGE_DEVICE_DESCRIPTOR& record, bool report);

enum class FileSystemType : int { Unknown = 0, Ntfs = 1, Fat = 2, ExFat = 3 };

struct VolumeFileSystem {
    bool known = false;
    FileSystemType type = FileSystemType::Unknown;
    int fatSubtype = 0;  // FatType: 1 FAT12, 2 FAT16, 3 FAT32; 0 when not FAT or not known

    bool IsFat() const { return known && type == FileSystemType::Fat; }
    // "NTFS", "exFAT", "FAT12", "FAT16", "FAT32"; empty when unknown or a FAT of unknown kind.
    std::wstring Name() const;
};

// The file system of the volume of volumeOrPath ("D:" or any path on it). Never reports.
// Sources in order: the test seam when set; the test switch TestSwitch::VolumeFileSystems (test
// builds only); the volume's statistics (with the boot sector for the FAT kind); a FAT boot sector
// read from the volume; the file-system name of the volume information ("NTFS", "FAT", "FAT32",
// "exFAT").
//
// The test switch: "D:=FAT32;E:=exFAT" (drive letters and names in any case; names NTFS, exFAT,
// FAT, FAT12, FAT16, FAT32, or UNKNOWN for a failing query). A listed drive gets that answer; other
// drives are queried normally. Meant for tests that run the test builds of the programs as processes.
VolumeFileSystem QueryVolumeFileSystem(const std::wstring& volumeOrPath);

// Replaces the query for in-process tests (it gets the argument as given); an empty function restores
// the real one.
using VolumeFileSystemQuery = std::function<VolumeFileSystem(const std::wstring& volume)>;
void SetVolumeFileSystemSeam(VolumeFileSystemQuery query);

}  // namespace quendra

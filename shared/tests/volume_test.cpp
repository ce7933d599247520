#include "shared/volume.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>

#include "shared/path_text.h"
#include "tests/support/test_support.h"

namespace quendra {
namespace {

constexpr const wchar_t* kHook = L"QUENDRA_TEST_VOLUME_FS";

// The drive of the temporary folder (Z: or C: under Wine).
std::wstring TempDrive() {
    test::TempFolder folder;
    return DrivePart(folder.Path());
}

class HookValue : public test::ScopedEnvironment {
public:
    explicit HookValue(const wchar_t* value) : ScopedEnvironment(kHook, value) {}
};

TEST(VolumeTest, TestHookNamesTheFileSystem) {
    struct Case {
        const wchar_t* hook;
        const wchar_t* volume;
        bool known;
        FileSystemType type;
        int fatSubtype;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"D:=FAT32;E:=exFAT", L"D:", true, FileSystemType::Fat, 3, L"FAT32"},
        {L"D:=FAT32;E:=exFAT", L"E:\\分割\\x", true, FileSystemType::ExFat, 0, L"exFAT"},
        {L"D:=FAT32;E:=exFAT", L"\\\\?\\e:\\x", true, FileSystemType::ExFat, 0, L"exFAT"},
        {L" d: = fat16 ;", L"D:", true, FileSystemType::Fat, 2, L"FAT16"},
        {L"D:=FAT12", L"d:\\", true, FileSystemType::Fat, 1, L"FAT12"},
        {L"D:=NTFS", L"D:", true, FileSystemType::Ntfs, 0, L"NTFS"},
        {L"D:=UNKNOWN", L"D:", false, FileSystemType::Unknown, 0, L""},
        {L"D:=ReFS", L"D:", false, FileSystemType::Unknown, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        HookValue hook(c.hook);
        const VolumeFileSystem fs = QueryVolumeFileSystem(c.volume);
        EXPECT_EQ(fs.known, c.known);
        EXPECT_EQ(fs.type, c.type);
        EXPECT_EQ(fs.fatSubtype, c.fatSubtype);
        EXPECT_EQ(fs.Name(), c.name);
        EXPECT_EQ(fs.IsFat(), c.type == FileSystemType::Fat);
    }
    {
        // A plain FAT named by the hook is FAT all the same, only without its kind: the hook's answer
        // is taken as it stands, no boot sector is read.
        HookValue hook(L"D:=FAT");
        const VolumeFileSystem fs = QueryVolumeFileSystem(L"D:");
        EXPECT_TRUE(fs.IsFat());
        EXPECT_EQ(fs.fatSubtype, 0);
        EXPECT_EQ(fs.Name(), L"");
    }
}

// A drive that the hook does not list gets the system's own answer, whatever file system the host
// has behind it: the same answer as with no hook at all.
TEST(VolumeTest, UnlistedDrivesAskTheVolume) {
    const std::wstring drive = TempDrive();
    ASSERT_FALSE(drive.empty());
    const VolumeFileSystem unhooked = QueryVolumeFileSystem(drive + L"\\分割\\");
    EXPECT_TRUE(unhooked.known);
    HookValue hook(L"Q:=FAT32");
    const VolumeFileSystem fs = QueryVolumeFileSystem(drive + L"\\分割\\");
    EXPECT_TRUE(fs.known);
    EXPECT_EQ(fs.type, unhooked.type);
    EXPECT_EQ(fs.fatSubtype, unhooked.fatSubtype);
    EXPECT_EQ(QueryVolumeFileSystem(ToLongPath(drive + L"\\")).type, fs.type);
    EXPECT_FALSE(QueryVolumeFileSystem(L"relative\\path").known);
}

TEST(VolumeTest, SeamReplacesTheQuery) {
    std::wstring asked;
    SetVolumeFileSystemSeam([&](const std::wstring& volume) {
        asked = volume;
        return VolumeFileSystem{true, FileSystemType::Fat, 3};
    });
    HookValue hook(L"D:=NTFS");  // the seam comes first
    const VolumeFileSystem fed = QueryVolumeFileSystem(L"D:");
    SetVolumeFileSystemSeam(nullptr);
    EXPECT_EQ(asked, L"D:");
    EXPECT_TRUE(fed.IsFat());
    EXPECT_EQ(fed.Name(), L"FAT32");
    EXPECT_EQ(QueryVolumeFileSystem(L"D:").type, FileSystemType::Ntfs) << "the real query is back";
}

TEST(VolumeTest, DeviceQueriesFailQuietlyWithoutDevice) {
    // No device opens behind a drive letter without a volume, whatever the host has.
    const std::wstring drive = test::AbsentDrive();
    ASSERT_FALSE(drive.empty()) << "every drive letter is taken";
    FILESYSTEM_STATISTICS statistics;
    statistics.FileSystemType = 7;
    EXPECT_FALSE(FileSystemStatistics(drive, statistics, false));
    EXPECT_EQ(statistics.FileSystemType, 0) << "the record is cleared";
    BootSector sector;
    EXPECT_FALSE(ReadBootSector(drive, sector));
    EXPECT_EQ(VolumeDiskNumber(drive, false), -1);
    AtaIdentity identity;
    identity.fill(0xAB);
    EXPECT_FALSE(AtaIdentify(drive, identity, false));
    EXPECT_EQ(identity, AtaIdentity{}) << "the buffer is cleared";
    STORAGE_DEVICE_DESCRIPTOR descriptor;
    descriptor.BusType = BusTypeUsb;
    EXPECT_FALSE(StorageDescriptor(drive, descriptor, false));
    EXPECT_EQ(descriptor.BusType, BusTypeUnknown);
}

TEST(VolumeTest, BootSectorOfAnImageFile) {
    test::TempFolder root(L"ブート");
    // A FAT16 parameter block: 512-byte sectors, 4 per cluster, 1 reserved, 2 FATs of 40, 512 root entries,
    // 40000 sectors: (40000 - 1 - 80 - 32) / 4 = 9971 clusters.
    std::vector<std::uint8_t> image(1024, 0);
    image[11] = 0x00, image[12] = 0x02, image[13] = 4, image[14] = 1, image[16] = 2;
    image[17] = 0x00, image[18] = 0x02, image[19] = 0x40, image[20] = 0x9C, image[22] = 40;
    image[510] = 0x55, image[511] = 0xAA;
    test::WriteBytes(root / L"ボリューム.img", image);
    BootSector sector;
    ASSERT_TRUE(ReadBootSector(root / L"ボリューム.img", sector));
    EXPECT_EQ(sector[511], 0xAA);
    EXPECT_EQ(FatType(sector), 2);
    test::WriteBytes(root / L"短い.img", std::vector<std::uint8_t>(511, 1));
    EXPECT_FALSE(ReadBootSector(root / L"短い.img", sector)) << "fewer than 512 bytes";
    EXPECT_FALSE(ReadBootSector(root / L"無い.img", sector));
}

// Run by tests/support/with-fat-drive: real FAT volumes, which Wine names NTFS in the volume
// information and gives no statistics for; their boot sectors tell them. What Wine reports goes to
// the test's output for the record.
TEST(FatDrive, BootSectorOfTheVolumeTellsFat) {
    const std::wstring fat = test::Environment(L"QUENDRA_TEST_FAT_DRIVE");
    const std::wstring device = test::Environment(L"QUENDRA_TEST_FAT_DEVICE_DRIVE");
    if (fat.empty() || device.empty())
        GTEST_SKIP() << "no FAT volume (tests/support/with-fat-drive mounts one as root)";
    for (const auto& [drive, name] : {std::pair{fat, L"FAT32"}, std::pair{device, L"FAT16"}}) {
        wchar_t fileSystem[MAX_PATH + 1] = {}, label[MAX_PATH + 1] = {};
        DWORD serial = 0, longest = 0, flags = 0;
        const BOOL informed = GetVolumeInformationW((drive + L"\\").c_str(), label, MAX_PATH + 1, &serial, &longest,
                                                    &flags, fileSystem, MAX_PATH + 1);
        ULARGE_INTEGER available{}, total{};
        GetDiskFreeSpaceExW((drive + L"\\").c_str(), &available, &total, nullptr);
        FILESYSTEM_STATISTICS statistics;
        std::wcout << drive << L" volume information " << (informed ? fileSystem : L"(failed)") << L" label \""
                   << label << L"\" serial " << std::hex << serial << std::dec << L" flags " << std::hex << flags
                   << std::dec << L" longest name " << longest << L"; drive type " << GetDriveTypeW((drive + L"\\").c_str())
                   << L"; free " << available.QuadPart << L" of " << total.QuadPart << L"; statistics "
                   << (FileSystemStatistics(drive, statistics, false) ? L"answered" : L"none") << std::endl;

        const VolumeFileSystem fs = QueryVolumeFileSystem(drive + L"\\分割\\");
        EXPECT_TRUE(fs.IsFat()) << drive;
        EXPECT_EQ(fs.Name(), name) << drive;
    }
    EXPECT_FALSE(QueryVolumeFileSystem(TempDrive()).IsFat()) << "the temporary folder's volume is no FAT";
}

}  // namespace
}  // namespace quendra

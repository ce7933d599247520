/*
 * Answers questions about a volume by opening its device and sending control codes, reading its
 * first bytes, or asking the system for its file-system name. VolumeRequest carries the control
 * codes for the disk number and the storage descriptor, while AtaIdentify first turns the volume
 * into a disk number and then opens that disk. QueryVolumeFileSystem goes to the function set as
 * the seam, or else to RealQuery, which tries its sources in turn and stops at the first that
 * answers. The seam is the only state kept between calls and is read and written under its lock;
 * the other queries open their own handle each time.
 */
#include "shared/volume.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>
#include <vector>

#include "shared/error_text.h"
#include "shared/handle.h"
#include "shared/path_text.h"
#include "shared/test_switches.h"

namespace quendra {
namespace {

static_assert(sizeof(FILESYSTEM_STATISTICS) == 56, "the statistics header the callers read");
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40, "the fixed part of the device descriptor");

// The SMART output is a 16-byte header followed by the 512 bytes of identity, 16 + 512 = 528, so
// the last two sizes must change together.
constexpr DWORD kAnswerSize = 4096;
constexpr DWORD kSmartInputSize = 33;
constexpr DWORD kSmartOutputSize = 528;
constexpr DWORD kSmartHeaderSize = 16;
constexpr BYTE kIdentifyDevice = 0xEC;

// No backslash may follow the drive: "\\.\C:" is the volume itself, "\\.\C:\" its root folder.
std::wstring DevicePath(const std::wstring& volume) {
    return L"\\\\.\\" + volume;
}

// Both share flags are needed because a mounted volume is normally in use by others with write
// access.
FileHandle OpenDevice(const std::wstring& device, DWORD access) {
    return FileHandle(
        CreateFileW(device.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// A request on the volume device; bytes received, or -1 (reported) when the device or the request failed.
long VolumeRequest(const std::wstring& volume, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   bool report) {
    FileHandle device = OpenDevice(DevicePath(volume), FILE_READ_ATTRIBUTES);
    if (!device) {
        ReportLastError(report);
        return -1;
    }
    DWORD received = 0;
    if (!DeviceIoControl(device.Get(), code, const_cast<void*>(in), inSize, out, outSize, &received, nullptr)) {
        ReportLastError(report);
        return -1;
    }
    // Zero is a success here, so a caller that needs a minimum answer has to compare the count
    // itself.
    return static_cast<long>(received);
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring Trim(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t");
    // Blank text must leave here, since the length below is only meaningful once a visible
    // character was found. With " D: " first is 1 and last is 2, giving length 2 and "D:".
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Names as the volume information and the test hook give them; anything else is not known.
VolumeFileSystem FromName(const std::wstring& name) {
    const std::wstring upper = Upper(name);
    VolumeFileSystem result;
    result.known = true;
    if (upper == L"NTFS") {
        result.type = FileSystemType::Ntfs;
    } else if (upper == L"EXFAT") {
        result.type = FileSystemType::ExFat;
    } else if (upper == L"FAT" || upper == L"FAT12" || upper == L"FAT16" || upper == L"FAT32") {
        result.type = FileSystemType::Fat;
        // Plain "FAT" leaves 0, which RealQuery takes as the sign to look into the boot sector.
        result.fatSubtype = upper == L"FAT12" ? 1 : upper == L"FAT16" ? 2 : upper == L"FAT32" ? 3 : 0;
    } else {
        // A fresh value, because known was already set above.
        return {};
    }
    return result;
}

// The test switch: "D:=FAT32;E:=exFAT".
bool FromTestSwitch(const std::wstring& drive, VolumeFileSystem& result) {
    const std::wstring hook = TestSwitchText(TestSwitch::VolumeFileSystems);
    if (hook.empty() || drive.empty()) return false;
    std::size_t start = 0;
    // For "D:=FAT32;E:=exFAT" (17 characters) the items start at 0 and 9; the last end is 17, so
    // start becomes 18 and the loop stops. Items without an equals sign are skipped, and the first
    // match wins.
    while (start <= hook.size()) {
        std::size_t end = hook.find(L';', start);
        if (end == std::wstring::npos) end = hook.size();
        const std::wstring item = hook.substr(start, end - start);
        const std::size_t equals = item.find(L'=');
        if (equals != std::wstring::npos && Upper(Trim(item.substr(0, equals))) == Upper(drive)) {
            // A listed drive counts as answered even when its name is not recognised: the result
            // is then unknown and the real sources are not tried.
            result = FromName(Trim(item.substr(equals + 1)));
            return true;
        }
        start = end + 1;
    }
    return false;
}

// An unreadable sector and one that is not FAT both give 0, so callers cannot tell the two apart.
int FatSubtypeOf(const std::wstring& drive) {
    BootSector sector;
    return ReadBootSector(drive, sector) ? FatType(sector) : 0;
}

// \\server\share\ of a UNC path, the only form the volume information takes for a network volume.
std::wstring ShareRoot(const std::wstring& ordinary) {
    const std::size_t server = ordinary.find(L'\\', 2);
    if (server == std::wstring::npos) return AddTrailingBackslash(ordinary);
    // In "\\server\share\dir" the searches find 8 and 14, and the first 14 characters are
    // "\\server\share". Without a further backslash the search gives npos and the whole text is
    // kept.
    const std::size_t share = ordinary.find(L'\\', server + 1);
    return AddTrailingBackslash(ordinary.substr(0, share));
}

VolumeFileSystem RealQuery(const std::wstring& volumeOrPath) {
    const std::wstring ordinary = OrdinaryPath(volumeOrPath);
    const std::wstring drive = DrivePart(ordinary);
    VolumeFileSystem result;
    if (FromTestSwitch(drive, result)) return result;

    if (!drive.empty()) {
        FILESYSTEM_STATISTICS statistics;
        // The range check guards the cast below: 1 to 3 are the values FileSystemType names. Other
        // file systems fall through to the next sources.
        if (FileSystemStatistics(drive, statistics, false) && statistics.FileSystemType >= 1 &&
            statistics.FileSystemType <= 3) {
            result.known = true;
            result.type = static_cast<FileSystemType>(statistics.FileSystemType);
            if (result.type == FileSystemType::Fat) result.fatSubtype = FatSubtypeOf(drive);
            return result;
        }
    }
    // Where the device opens but answers no statistics (Wine, which names every volume NTFS), its
    // boot sector still tells a FAT volume.
    if (!drive.empty()) {
        if (const int fatSubtype = FatSubtypeOf(drive); fatSubtype != 0) {
            result.known = true;
            result.type = FileSystemType::Fat;
            result.fatSubtype = fatSubtype;
            return result;
        }
    }
    // Without the device (Wine opens only drives linked to one), the volume information's name.
    const std::wstring root = !drive.empty() ? drive + L"\\" : IsUncPathText(ordinary) ? ShareRoot(ordinary) : L"";
    // Neither a drive nor a UNC path, so there is no root to ask about.
    if (root.empty()) return {};
    wchar_t name[MAX_PATH + 1] = {};  // the system's limit for this call
    if (!GetVolumeInformationW(ToLongPath(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
        return {};
    result = FromName(name);
    // Only a bare "FAT" gets here with subtype 0. A share has no drive device to read, so its
    // subtype stays 0.
    if (result.IsFat() && result.fatSubtype == 0 && !drive.empty()) result.fatSubtype = FatSubtypeOf(drive);
    return result;
}

std::mutex seamLock;
VolumeFileSystemQuery seam;

}  // namespace

bool FileSystemStatistics(const std::wstring& volume, FILESYSTEM_STATISTICS& record, bool report) {
    record = {};
    FileHandle device = OpenDevice(DevicePath(volume), FILE_READ_ATTRIBUTES);
    if (!device) {
        ReportLastError(report);
        return false;
    }
    DWORD received = 0;
    const BOOL ok = DeviceIoControl(device.Get(), FSCTL_FILESYSTEM_GET_STATISTICS, nullptr, 0, &record,
                                    sizeof(record), &received, nullptr);
    // Taken at once, before another call can replace the thread's last error.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // The answer is the header followed by per-processor and file-system records, so a 56-byte buffer
    // normally comes back full with "more data": that is the header the callers want.
    if ((ok || error == ERROR_MORE_DATA) && received == sizeof(record)) return true;
    record = {};
    // A call that succeeded with too few bytes left no error code, so one is supplied for the
    // report and the caller.
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_DATA);
    ReportLastError(report);
    return false;
}

bool ReadBootSector(const std::wstring& volume, BootSector& sector) {
    FileHandle file = OpenDevice(DevicePath(volume), GENERIC_READ);
    if (!file) file = OpenDevice(ToLongPath(volume), GENERIC_READ);
    if (!file) return false;
    // A volume is read in whole sectors into aligned memory; 4096 bytes suit 512- and 4096-byte sectors.
    constexpr std::size_t kRead = 4096;
    // Twice the read size, because aligning skips at most 4095 bytes and so leaves at least 4097
    // of the 8192. std::align therefore finds room for the 4096 bytes.
    std::vector<BYTE> memory(2 * kRead);
    void* start = memory.data();
    std::size_t space = memory.size();
    BYTE* buffer = static_cast<BYTE*>(std::align(kRead, kRead, start, space));
    DWORD received = 0;
    // An image file may be shorter than the 4096 bytes asked for; it is enough that the sector
    // itself arrived.
    if (!ReadFile(file.Get(), buffer, kRead, &received, nullptr) || received < sector.size()) return false;
    std::copy(buffer, buffer + sector.size(), sector.begin());
    return true;
}

int VolumeDiskNumber(const std::wstring& volume, bool report) {
    std::vector<BYTE> answer(kAnswerSize);
    const long received =
        VolumeRequest(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer.data(), kAnswerSize, report);
    // The structure already includes one extent, so this check makes Extents[0] readable. A volume
    // spread over several disks is represented by its first extent alone.
    if (received < static_cast<long>(sizeof(VOLUME_DISK_EXTENTS))) return -1;
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer.data());
    if (extents->NumberOfDiskExtents == 0) return -1;
    return static_cast<int>(extents->Extents[0].DiskNumber);
}

bool AtaIdentify(const std::wstring& volume, AtaIdentity& identity, bool report) {
    identity.fill(0);
    const int disk = VolumeDiskNumber(volume, report);
    if (disk < 0) return false;
    // Attribute access is what later systems grant without elevation.
    FileHandle drive(CreateFileW((L"\\\\.\\PhysicalDrive" + std::to_wstring(disk)).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!drive) {
        ReportLastError(report);
        return false;
    }
    SENDCMDINPARAMS input{};
    input.cBufferSize = kSmartInputSize;
    input.irDriveRegs.bSectorCountReg = 1;
    input.irDriveRegs.bSectorNumberReg = 1;
    input.irDriveRegs.bDriveHeadReg = 0xA0;
    input.irDriveRegs.bCommandReg = kIdentifyDevice;
    input.bDriveNumber = 0;
    BYTE output[kSmartOutputSize] = {};
    DWORD received = 0;
    if (!DeviceIoControl(drive.Get(), SMART_RCV_DRIVE_DATA, &input, kSmartInputSize, output, sizeof(output),
                         &received, nullptr)) {
        ReportLastError(report);
        return false;
    }
    // Skips the header, so identity starts with the first byte the drive returned.
    std::copy(output + kSmartHeaderSize, output + kSmartHeaderSize + identity.size(), identity.begin());
    return true;
}

bool StorageDescriptor(const std::wstring& volume, STORAGE_DEVICE_DESCRIPTOR& record, bool report) {
    record = {};
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<BYTE> answer(kAnswerSize);
    const long received = VolumeRequest(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), answer.data(),
                                        kAnswerSize, report);
    if (received < 0) return false;
    // The answer can run on past the fixed part with the strings its offset fields refer to. Those
    // bytes are not copied, so the offsets in record must not be followed. A shorter answer leaves
    // the remaining fields zero.
    const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(received), sizeof(record));
    std::copy(answer.begin(), answer.begin() + copied, reinterpret_cast<BYTE*>(&record));
    return true;
}

std::wstring VolumeFileSystem::Name() const {
    if (!known) return {};
    switch (type) {
        case FileSystemType::Ntfs:
            return L"NTFS";
        case FileSystemType::ExFat:
            return L"exFAT";
        case FileSystemType::Fat:
            return fatSubtype == 1 ? L"FAT12" : fatSubtype == 2 ? L"FAT16" : fatSubtype == 3 ? L"FAT32" : L"";
        default:
            return {};
    }
}

VolumeFileSystem QueryVolumeFileSystem(const std::wstring& volumeOrPath) {
    VolumeFileSystemQuery query;
    {
        std::lock_guard<std::mutex> lock(seamLock);
        // Copied so that the query runs without the lock: it may take long, may itself set the
        // seam, and stays valid if another thread replaces the seam meanwhile.
        query = seam;
    }
    return query ? query(volumeOrPath) : RealQuery(volumeOrPath);
}

void SetVolumeFileSystemSeam(VolumeFileSystemQuery query) {
    std::lock_guard<std::mutex> lock(seamLock);
    seam = std::move(query);
}

}  // namespace quendra

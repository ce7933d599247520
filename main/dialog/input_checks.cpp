/*
 * Checks whether a split may start with the current settings and builds the text lines that
 * describe the source file and the destination disk. CheckInputs first collects the sizes and the
 * file-system name, then runs its checks in order until one fails, and composes the lines last, so
 * they are filled in even when the start is refused. The bus name in the disk line comes from the
 * storage descriptor, corrected by the disk's ATA identify answer where there is one. Nothing is
 * kept between calls.
 */
#include "main/dialog/input_checks.h"

#include <windows.h>
#include <winioctl.h>

#include <array>

#include "main/launch/runner_command.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"
#include "shared/volume.h"

namespace quendra::app {

namespace {

constexpr int32_t kFatLimitMB = 4096;
constexpr int kSerialAtaBus = 11;
constexpr size_t kSataCapabilitiesWord = 76;

// Indexed by the bus type number, so the order is fixed: entry 11 has to stay SerialATA to match
// kSerialAtaBus.
constexpr std::array<const wchar_t*, 16> kBusNames{
    nullptr, L"SCSI",  L"ATAPI", L"ATA",       L"IEEE1394", L"BusTypeSsa", L"BusTypeFibre", L"USB",
    L"RAID", L"iSCSI", L"SAS",   L"SerialATA", L"SD",       L"MMC",        L"Virtual",      L"FileBackedVirtual",
};

int DiskBusType(const std::wstring& drive) {
    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    const int busType = StorageDescriptor(drive, descriptor, false) ? static_cast<int>(descriptor.BusType) : 0;
    AtaIdentity identity{};
    return ShownBusType(busType, AtaIdentify(drive, identity, false) ? &identity : nullptr);
}

}  // namespace

int ShownBusType(int descriptorBusType, const AtaIdentity* identity) {
    if (identity == nullptr) return descriptorBusType;
    // Each identify word is read low byte first, so word 76 is bytes 152 and 153: 0x06 and 0x01
    // give 0x0106 and the result is 11, while 0x0000 keeps the descriptor's number.
    const unsigned word = (*identity)[2 * kSataCapabilitiesWord] | ((*identity)[2 * kSataCapabilitiesWord + 1] << 8);
    return word != 0 && word != 0xFFFF ? kSerialAtaBus : descriptorBusType;
}

std::wstring BusTypeName(int busType) {
    // Entry 0 is null and no string may be built from it, so 0 is turned away here together with
    // negative numbers and those from 16 up.
    if (busType <= 0 || busType >= static_cast<int>(kBusNames.size())) return kUnknownName;
    return kBusNames[static_cast<size_t>(busType)];
}

int FileSystemName(const std::wstring& path, std::wstring& text) {
    const VolumeFileSystem fileSystem =
        path.empty() ? VolumeFileSystem{} : QueryVolumeFileSystem(DrivePart(path).empty() ? path : DrivePart(path));
    if (!fileSystem.known) {
        text += kUnknownName;
        return 0;
    }
    text += fileSystem.Name();
    return static_cast<int>(fileSystem.type);
}

InputCheck CheckInputs(const AppSettings& settings, const std::wstring& customSizeText, const RewatchDrive& rewatch) {
    InputCheck check;
    const std::wstring source = SourcePath(settings);
    const int64_t size = settings.srcKind == 0 ? FileSize(source, false) : -1;

    const std::wstring destination = DestinationFolder(settings);
    const std::wstring volume = AddTrailingBackslash(RemoveTrailingBackslash(destination));
    const std::wstring drive = DrivePart(volume);
    const int64_t total = volume.empty() ? -1 : VolumeTotalBytes(volume, false);
    const int64_t free = volume.empty() ? -1 : VolumeFreeBytes(volume, false);
    std::wstring fileSystemText;
    const int fileSystemType = FileSystemName(volume, fileSystemText);

    auto fail = [&check](const wchar_t* message) {
        check.message = message;
        check.messageKind = kMessageError;
        check.mayStart = false;
    };
    // Run as a lambda so that a failed check can leave the sequence without skipping the lines
    // composed below it.
    [&] {
        if (source.empty()) return fail(L"作業元が指定されていません");
        if (!PathExists(source))
            return fail(settings.srcKind == 1 ? L"作業元フォルダが存在しません" : L"作業元ファイルが存在しません");
        if (rewatch) rewatch(drive);
        if (!settings.flgSame && volume.empty()) return fail(L"保存先が指定されていません");
        if (!IsUncServerShare(volume) && !drive.empty()) {
            const UINT type = GetDriveTypeW((drive + L"\\").c_str());
            if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return fail(L"保存先ドライブが存在しません");
        }
        if (free < 0) return fail(L"保存先に書き込みできません");
        // This check does not go through fail: the panel shows an error, but mayStart stays true
        // because StartSplit can offer to create the folder.
        if (!PathExists(destination)) {
            if (!check.message.empty()) check.message += L"\r\n";
            check.message += L"保存先が存在しません";
            check.messageKind = kMessageError;
        }
        // The limit itself is allowed: 4096 passes, 4097 is refused.
        if (fileSystemType == static_cast<int>(FileSystemType::Fat) &&
            SplitMegabytes(settings, customSizeText) > kFatLimitMB)
            return fail(L"保存先のフォーマットが FAT32 のため、4096MB(4GB)より大きな分割サイズは指定できません");
    }();

    if (settings.srcKind == 0 && size >= 0) check.fileLine += SizeText(size) + L" ";
    if (total >= 0) {
        check.diskLine += SizeText(free) + L" (" + SizeText(total) + L"), ";
        check.diskLine += BusTypeName(drive.empty() ? 0 : DiskBusType(drive)) + L", ";
    }
    check.diskLine += fileSystemText;
    return check;
}

}  // namespace quendra::app

// The checks of the source and destination before a split, and the file and disk information
// lines under them. Every device query goes through the foundation and fails quietly.
#pragma once

#include <functional>
#include <string>

#include "main/settings/app_settings.h"
#include "shared/volume.h"

namespace quendra::app {

inline constexpr wchar_t kFileInfoLead[] = L"ファイル情報：";
inline constexpr wchar_t kDiskInfoLead[] = L"ディスク情報：";
inline constexpr wchar_t kUnknownName[] = L"不明";

// Message kinds of the message panel.
inline constexpr int kMessageNormal = 0;
inline constexpr int kMessageInfo = 1;
inline constexpr int kMessageError = 2;

struct InputCheck {
    bool mayStart = true;
    std::wstring fileLine = kFileInfoLead;
    std::wstring diskLine = kDiskInfoLead;
    std::wstring message;  // empty when nothing is wrong
    int messageKind = kMessageInfo;
};

// Called with the destination's drive (empty for a network path) once the source is known to
// exist, so that the dialog can watch that drive; null when the watch is to stay as it is.
using RewatchDrive = std::function<void(const std::wstring& drive)>;

InputCheck CheckInputs(const AppSettings& settings, const std::wstring& customSizeText, const RewatchDrive& rewatch);

// The bus type shown for a disk: the descriptor's, or 11 (SerialATA) when the disk's ATA identify
// answer (none when it failed) carries the Serial ATA capabilities word 76 (neither 0 nor FFFF).
int ShownBusType(int descriptorBusType, const AtaIdentity* identity);

// The storage bus type's name ("SerialATA" for 11); "不明" for any other number.
std::wstring BusTypeName(int busType);

// Appends the file-system name of the path's volume ("不明" when it cannot be asked) and returns
// its type: 0 unknown, 1 NTFS, 2 FAT, 3 exFAT.
int FileSystemName(const std::wstring& path, std::wstring& text);

}  // namespace quendra::app

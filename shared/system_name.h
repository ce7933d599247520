// The operating-system ordinal and name, computed from a plain record so they test anywhere.
#pragma once

#include <cstdint>
#include <string>

namespace quendra {

// Values as the system's version calls report them.
inline constexpr uint32_t kPlatformWin32s = 0;
inline constexpr uint32_t kPlatformWindows9x = 1;
inline constexpr uint32_t kPlatformNt = 2;
inline constexpr uint32_t kProductWorkstation = 1;
inline constexpr uint32_t kSuitePersonal = 0x200;

struct SystemRecord {
    uint32_t platform = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::wstring servicePack;
    uint32_t suiteMask = 0;
    uint32_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
    uint32_t editionType = 0;  // the edition's product type (Vista and later)
    bool r2 = false;           // the system's Server 2003 R2 metric
};

// 1 (Windows 95) ... 19 (Server 2016), 98/99 for unknown NT 10 versions, 0 for anything else.
int SystemOrdinal(const SystemRecord& record);
// The build number; only its low 16 bits on the 9x platform.
uint32_t SystemBuild(const SystemRecord& record);
// "Windows 7 Ultimate N" and the like. On the NT platform *servicePack receives "(" + text + ")"
// when there is a service-pack text; otherwise it is emptied.
std::wstring SystemName(const SystemRecord& record, std::wstring* servicePack = nullptr);

}  // namespace quendra

// The host system as the main program's About box and the split runner see it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shared/handle.h"
#include "shared/system_name.h"

namespace quendra {

// Reads the system's version, edition and native system information into the process-wide
// record (call once at start-up, before other threads read it). False when the version cannot
// be read; with report set, the failure is shown in the error box.
bool ReadSystemInfo(bool report);

// The values of that record (zero before ReadSystemInfo).
const SystemRecord& CurrentSystemRecord();
const SYSTEM_INFO& NativeSystemInfo();
int SystemOrdinal();
DWORD SystemMajor();
DWORD SystemMinor();
DWORD SystemBuild();
std::wstring SystemName(std::wstring* servicePack = nullptr);

// A library of the system folder, loaded from there only, so that no copy beside the program or on
// the search path is picked up; empty when it cannot be loaded (the system error stays).
ModuleHandle LoadSystemLibrary(const wchar_t* name);

// The function of that name in the library, as the given pointer type; null when the library is
// empty or lacks it.
template <typename Function>
Function LibraryFunction(const ModuleHandle& library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name)));
}

// The system's extended memory status; false when the call fails.
bool MemoryStatus(MEMORYSTATUSEX& status);
// Total physical memory in bytes, -1 on failure.
int64_t TotalPhysicalMemory();
// Available physical memory in whole megabytes, -1 on failure.
int64_t AvailablePhysicalMemoryMB();

}  // namespace quendra

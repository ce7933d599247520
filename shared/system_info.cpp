/*
 * Reads the Windows version, edition and processor information once into a single process-wide
 * state and answers later questions from it. ReadSystemInfo fills that state and must run before
 * the accessors give useful values; nothing locks it. Functions that some Windows versions lack
 * are looked up at run time in libraries loaded from the system folder, with an older call as the
 * substitute where there is one. The memory functions stand apart and ask the system anew on each
 * call.
 */
#include "shared/system_info.h"

#include "shared/error_text.h"
#include "shared/handle.h"

namespace quendra {

namespace {

struct SystemState {
    SystemRecord record;
    SYSTEM_INFO native{};
    int ordinal = 0;
};

SystemState& State() {
    static SystemState state;
    return state;
}

// RtlGetVersion tells the truth where GetVersionExW reports what the program's manifest allows.
bool ReadVersion(OSVERSIONINFOEXW& version) {
    version = {};
    // Windows tells the structure's version by this size, so it must be set before either call.
    version.dwOSVersionInfoSize = sizeof(version);
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    const ModuleHandle ntdll = LoadSystemLibrary(L"ntdll.dll");
    if (const auto rtlGetVersion = LibraryFunction<RtlGetVersionFunction>(ntdll, "RtlGetVersion")) {
        // 0 is the success status; any other result falls through to GetVersionExW.
        if (rtlGetVersion(&version) == 0) return true;
    }
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) != FALSE;
}

}  // namespace

ModuleHandle LoadSystemLibrary(const wchar_t* name) {
    const UINT length = GetSystemDirectoryW(nullptr, 0);
    if (length == 0) return {};
    std::wstring path(length, L'\0');
    const UINT written = GetSystemDirectoryW(path.data(), length);
    // The first call counts the ending null and the second does not: C:\Windows\System32 gives 20,
    // then 19. A result not below the buffer length means the path did not fit.
    if (written == 0 || written >= length) return {};
    path.resize(written);
    path += L'\\';
    path += name;
    return ModuleHandle(LoadLibraryW(path.c_str()));
}


bool ReadSystemInfo(bool report) {
    OSVERSIONINFOEXW version;
    if (!ReadVersion(version)) {
        ReportLastError(report);
        return false;
    }
    SystemState& state = State();
    SystemRecord& record = state.record;
    // Cleared only once the version has been read, so a failed call leaves the earlier record
    // standing. The clearing also keeps an old edition from surviving when GetProductInfo is
    // absent or fails.
    record = {};
    record.platform = version.dwPlatformId;
    record.major = version.dwMajorVersion;
    record.minor = version.dwMinorVersion;
    record.build = version.dwBuildNumber;
    record.servicePack = version.szCSDVersion;
    record.suiteMask = version.wSuiteMask;
    record.productType = version.wProductType;
    record.r2 = GetSystemMetrics(SM_SERVERR2) != 0;

    using GetProductInfoFunction = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
    using GetNativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);
    const ModuleHandle kernel32 = LoadSystemLibrary(L"kernel32.dll");
    if (const auto getProductInfo = LibraryFunction<GetProductInfoFunction>(kernel32, "GetProductInfo")) {
        DWORD edition = 0;
        if (getProductInfo(version.dwMajorVersion, version.dwMinorVersion, version.wServicePackMajor,
                           version.wServicePackMinor, &edition)) {
            record.editionType = edition;
        }
    }
    if (const auto getNativeSystemInfo = LibraryFunction<GetNativeSystemInfoFunction>(kernel32, "GetNativeSystemInfo")) {
        getNativeSystemInfo(&state.native);
    } else {
        GetSystemInfo(&state.native);
    }
    // Comes last because the ordinal is worked out from the version, product type and R2 flag set
    // above.
    state.ordinal = quendra::SystemOrdinal(record);
    return true;
}

// The reference stays valid while the program runs, but its contents change if ReadSystemInfo is
// called again.
const SystemRecord& CurrentSystemRecord() { return State().record; }

const SYSTEM_INFO& NativeSystemInfo() { return State().native; }

int SystemOrdinal() { return State().ordinal; }

DWORD SystemMajor() { return State().record.major; }

DWORD SystemMinor() { return State().record.minor; }

DWORD SystemBuild() { return quendra::SystemBuild(State().record); }

std::wstring SystemName(std::wstring* servicePack) { return quendra::SystemName(State().record, servicePack); }

bool MemoryStatus(MEMORYSTATUSEX& status) {
    status = {};
    // GlobalMemoryStatusEx fails unless the length is set beforehand.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) != FALSE;
}

int64_t TotalPhysicalMemory() {
    MEMORYSTATUSEX status;
    return MemoryStatus(status) ? static_cast<int64_t>(status.ullTotalPhys) : -1;
}

int64_t AvailablePhysicalMemoryMB() {
    MEMORYSTATUSEX status;
    // The division rounds down, so less than one megabyte gives 0, which stays distinct from the
    // -1 of a failure.
    return MemoryStatus(status) ? static_cast<int64_t>(status.ullAvailPhys / (1024 * 1024)) : -1;
}

}  // namespace quendra

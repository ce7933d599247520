/*
 * Wraps three Windows services for the runner's start: the path of its own program file, the
 * process priority and the free physical memory. The functions share no state; the priority index
 * and the free megabytes are mapped by helpers declared elsewhere.
 */
#include "runner/start_up.h"

#include <windows.h>

#include <vector>

#include "runner/command_line.h"
#include "shared/error_text.h"
#include "shared/handle.h"
#include "shared/path_text.h"
#include "shared/system_info.h"

namespace quendra::runner {

namespace {

constexpr DWORD kModulePathLimit = 2048;

DWORD PriorityClass(RunPriority priority) {
    switch (priority) {
    case RunPriority::Idle: return IDLE_PRIORITY_CLASS;
    case RunPriority::BelowNormal: return BELOW_NORMAL_PRIORITY_CLASS;
    case RunPriority::AboveNormal: return ABOVE_NORMAL_PRIORITY_CLASS;
    case RunPriority::High: return HIGH_PRIORITY_CLASS;
    case RunPriority::Normal: break;
    }
    return NORMAL_PRIORITY_CLASS;
}

}  // namespace

std::optional<std::wstring> RunnerFolder() {
    std::vector<wchar_t> path(kModulePathLimit + 1, L'\0');
    // A path that does not fit returns the full limit, so just lengths from 1 to 2047 stand for a
    // whole path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kModulePathLimit);
    if (length == 0 || length >= kModulePathLimit) {
        if (length >= kModulePathLimit) SetLastError(ERROR_INSUFFICIENT_BUFFER);
        ShowLastError();
        return std::nullopt;
    }
    return AddTrailingBackslash(ParentFolder(std::wstring(path.data(), length)));
}

void ApplyRunPriority(int index, bool showMessages) {
    KernelHandle process(OpenProcess(PROCESS_SET_INFORMATION, FALSE, GetCurrentProcessId()));
    if (!process) return;
    if (!SetPriorityClass(process.Get(), PriorityClass(PriorityForIndex(index))) && showMessages) ShowLastError();
}

std::int32_t AutomaticBufferSize() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // When the query fails, -1 stands in for the free memory, which gives 4 MB.
    if (!MemoryStatus(status)) return BufferSizeForMemory(-1);
    // Whole megabytes, rounded down: 2097151 bytes count as 1.
    return BufferSizeForMemory(static_cast<std::int64_t>(status.ullAvailPhys / kMegabyte));
}

}  // namespace quendra::runner

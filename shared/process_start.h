// Starting another program with its handles owned from the first moment.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "shared/handle.h"

namespace quendra {

struct StartedProcess {
    KernelHandle process;
    KernelHandle thread;
    DWORD processId = 0;
    DWORD threadId = 0;
};

struct ProcessStart {
    const wchar_t* application = nullptr;  // null: the command line's first word names the program
    const wchar_t* folder = nullptr;       // null: this process's current folder
    WORD show = SW_SHOWNORMAL;
    DWORD flags = 0;
};

// Nothing when the system refuses; its last error is left for the caller to report.
std::optional<StartedProcess> StartProcess(std::wstring commandLine, const ProcessStart& how);

}  // namespace quendra

#include "shared/process_start.h"

namespace quendra {

std::optional<StartedProcess> StartProcess(std::wstring commandLine, const ProcessStart& how) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = how.show;
    PROCESS_INFORMATION info{};
    // The command line goes as our own copy: the system may write into it.
    if (!CreateProcessW(how.application, commandLine.data(), nullptr, nullptr, FALSE, how.flags, nullptr, how.folder,
                        &startup, &info))
        return std::nullopt;
    StartedProcess started;
    started.process.Attach(info.hProcess);
    started.thread.Attach(info.hThread);
    started.processId = info.dwProcessId;
    started.threadId = info.dwThreadId;
    return started;
}

}  // namespace quendra

// The system's own computer stop and document opening, and a watch journal that keeps nothing,
// linked into Quendra.exe only.
#include "main/frame/system_seams.h"
#include "main/watch/watch_journal.h"

#include <windows.h>

#include <shellapi.h>

#include "shared/error_text.h"
#include "shared/handle.h"
#include "shared/system_info.h"

namespace quendra::app {

namespace {

// The shut-down privilege enabled in the process token for as long as the object lives.
class ShutdownPrivilege {
public:
    // Opening the token, looking up the privilege and enabling it can each fail. The constructor
    // reports none of this; callers ask TokenOpened, and a privilege that was not granted shows in
    // the result of the call that needs it.
    ShutdownPrivilege() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
        token_.Attach(token);
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
            luid_ = privileges.Privileges[0].Luid;
            looked_up_ = true;
            AdjustTokenPrivileges(token_.Get(), FALSE, &privileges, 0, nullptr, nullptr);
        }
    }
    ~ShutdownPrivilege() {
        // Without an identifier from the lookup, nothing was enabled and there is nothing to take
        // back.
        if (!token_ || !looked_up_) return;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Luid = luid_;
        privileges.Privileges[0].Attributes = 0;
        AdjustTokenPrivileges(token_.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    }
    // A copy would disable the privilege at its end while the first object still relies on it.
    ShutdownPrivilege(const ShutdownPrivilege&) = delete;
    ShutdownPrivilege& operator=(const ShutdownPrivilege&) = delete;

    bool TokenOpened() const { return token_.Valid(); }

private:
    KernelHandle token_;
    LUID luid_{};
    bool looked_up_ = false;
};

// The privilege object lives until ExitWindowsEx has returned. The force flag closes programs
// without letting them object, so unsaved work in them is lost. Log off is 0 and becomes 4 with
// the flag, power off is 8 and becomes 12. Success means that the stop has begun, not that it is
// complete.
bool EndSession(UINT how) {
    ShutdownPrivilege privilege;
    if (!privilege.TokenOpened()) return false;
    return ExitWindowsEx(how | EWX_FORCE, 0) != FALSE;
}

// Looks the function up at run time and keeps the library loaded until the call is over. Its
// result is a single byte, so only the low 8 bits are compared with 0.
bool Suspend(bool hibernate) {
    using SetSuspendStateFunction = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
    const ModuleHandle library = LoadSystemLibrary(L"powrprof.dll");
    if (!library) {
        ShowLastError();
        return false;
    }
    const auto setSuspendState = reinterpret_cast<SetSuspendStateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "SetSuspendState")));
    if (!setSuspendState) {
        ShowLastError();
        return false;
    }
    // Enabled only after the function has been found, so the early returns above leave the token
    // as it was.
    ShutdownPrivilege privilege;
    if (!privilege.TokenOpened()) return false;
    // Critical suspend forced; wake events stay enabled.
    return (setSuspendState(hibernate ? TRUE : FALSE, TRUE, FALSE) & 0xFF) != 0;
}

class SystemComputerStopper : public ComputerStopper {
public:
    bool StopComputer(StopAction action) override {
        switch (action) {
            case StopAction::ShutDown:
                return EndSession(EWX_POWEROFF);
            case StopAction::LogOff:
                return EndSession(EWX_LOGOFF);
            case StopAction::Sleep:
                return Suspend(false);
            case StopAction::Hibernate:
                return Suspend(true);
            case StopAction::None:
                // Nothing to stop counts as not stopped; a value outside the enumeration ends the
                // same way below the switch.
                return false;
        }
        return false;
    }
};

class ShellDocumentOpener : public DocumentOpener {
public:
    bool Open(const std::wstring& path) override {
        const auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, L"", SW_SHOWNORMAL));
        // ShellExecuteW returns a number above 32 on success and an error code otherwise, for
        // example 2 for a file that was not found.
        return result > 32;
    }
};

}  // namespace

ComputerStopper& TheComputerStopper() {
    // Built on the first call and kept until the program ends. Callers share this one object and
    // must not delete it.
    static SystemComputerStopper stopper;
    return stopper;
}

DocumentOpener& TheDocumentOpener() {
    static ShellDocumentOpener opener;
    return opener;
}

}  // namespace quendra::app

namespace quendra::watch {

namespace {

class SilentJournal : public WatchJournal {
public:
    // Drops the text, so callers can note events without asking whether a journal is kept.
    void Note(const std::wstring&) override {}
};

}  // namespace

WatchJournal& TheWatchJournal() {
    static SilentJournal journal;
    return journal;
}

}  // namespace quendra::watch

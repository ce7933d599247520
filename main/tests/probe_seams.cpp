// The test build of Quendra.exe (QuendraProbe.exe): it stops nothing and opens nothing, and writes
// what it was asked for, one UTF-8 line each ("stop N", "open PATH"), to the file that
// QUENDRA_PROBE_LOG names. The help file counts as opened when it exists, as the shell would find it.
// Watch mode's journal goes there too, each line led by "watch\t".
#include <windows.h>

#include <mutex>
#include <string>

#include "main/frame/system_seams.h"
#include "main/watch/watch_journal.h"
#include "shared/files.h"
#include "shared/handle.h"

namespace quendra::app {

namespace {

void Record(const std::wstring& line) {
    // The runner threads of watch mode write at once.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    wchar_t path[MAX_PATH + 1] = {};
    if (GetEnvironmentVariableW(L"QUENDRA_PROBE_LOG", path, MAX_PATH + 1) == 0) return;
    const std::wstring text = line + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    FileHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

class ProbeStopper : public ComputerStopper {
public:
    bool StopComputer(StopAction action) override {
        Record(L"stop " + std::to_wstring(static_cast<int>(action)));
        return true;
    }
};

class ProbeOpener : public DocumentOpener {
public:
    bool Open(const std::wstring& path) override {
        Record(L"open " + path);
        return PathExists(path);
    }
};

}  // namespace

ComputerStopper& TheComputerStopper() {
    static ProbeStopper stopper;
    return stopper;
}

DocumentOpener& TheDocumentOpener() {
    static ProbeOpener opener;
    return opener;
}

}  // namespace quendra::app

namespace quendra::watch {

namespace {

class ProbeJournal : public WatchJournal {
public:
    void Note(const std::wstring& line) override { app::Record(L"watch\t" + line); }
};

}  // namespace

WatchJournal& TheWatchJournal() {
    static ProbeJournal journal;
    return journal;
}

}  // namespace quendra::watch

/*
 * Watches a folder on a thread of its own and turns the system's change records into updates of
 * the job list. Start makes the end event and the thread; Run opens the folder and sets the
 * monitor state; Loop reads records and hands each to the notice applier until the end event is
 * set or a read cannot be started. Stop sets that event and keeps calling the caller's wait
 * function until the thread reports itself finished, then joins it.
 */
#include "main/watch/folder_monitor.h"

#include <algorithm>
#include <new>
#include <vector>

#include "main/watch/watch_notices.h"
#include "shared/error_text.h"
#include "shared/format.h"
#include "shared/path_text.h"

namespace quendra::watch {

FolderMonitor::~FolderMonitor() {
    if (thread_.joinable()) {
        SetEvent(endEvent_.Get());
        thread_.join();
    }
}

bool FolderMonitor::Start() {
    // A thread that ended by itself, for example because the folder did not open, stays joinable:
    // Start makes a new one only after Stop has joined the old.
    if (thread_.joinable()) return true;
    // Reset before the thread exists; a true left from the run before would let Stop join while
    // the new thread still needs the UI thread.
    finished_.store(false, std::memory_order_release);
    // Made before the thread starts, so that a stop asked for at once is not lost.
    endEvent_.Attach(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!endEvent_) {
        ShowLastError();
        return false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void FolderMonitor::Stop(const std::function<void(unsigned)>& wait) {
    if (!thread_.joinable()) return;
    SetEvent(endEvent_.Get());
    // The thread's last refresh is a call into this (the UI) thread: joining before it is through
    // would leave both waiting for each other.
    while (!finished_.load(std::memory_order_acquire)) wait(50);
    thread_.join();
    endEvent_.Close();
}

void FolderMonitor::Run() {
    // Declared before the buffer and the handles, so its destructor runs last on each way out,
    // after the final refresh. Stop can then join without the thread calling back.
    struct Finish {
        std::atomic<bool>& finished;
        ~Finish() { finished.store(true, std::memory_order_release); }
    } finish{finished_};
    std::vector<DWORD> buffer;  // DWORD-aligned, as the records need
    try {
        buffer.resize(kNoticeBufferBytes / sizeof(DWORD));
    } catch (const std::bad_alloc&) {
        jobs_.SetMonitor(MonitorState::Idle);
        if (reports_.refresh) reports_.refresh();
        return;
    }
    jobs_.SetMonitor(MonitorState::Running);
    const FileHandle folder(CreateFileW(ToLongPath(jobs_.WatchRoot()).c_str(), GENERIC_READ | FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!folder) {
        std::wstring text;
        LastErrorText(&text);
        if (reports_.openFailed) reports_.openFailed(RemoveLineBreaks(text));
    } else {
        const KernelHandle changeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!changeEvent) {
            ShowLastError();
        } else {
            if (reports_.refresh) reports_.refresh();
            Loop(folder.Get(), changeEvent.Get(), buffer);
        }
    }
    // Idle before the refresh, so that the refresh does not leave the start button enabled.
    jobs_.SetMonitor(MonitorState::Idle);
    if (reports_.refresh) reports_.refresh();
}

void FolderMonitor::Loop(HANDLE folder, HANDLE changeEvent, std::vector<DWORD>& buffer) {
    NoticeApplier notices(jobs_, [](unsigned milliseconds) { Sleep(milliseconds); });
    DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    if (jobs_.SubFolders()) filter |= FILE_NOTIFY_CHANGE_DIR_NAME;
    // When both events are set, the lower index wins: a finished read is applied first, and the
    // end event stays set for the next round.
    const HANDLE waits[2] = {changeEvent, endEvent_.Get()};
    std::vector<wchar_t> name(kNoticeNameChars);
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        OVERLAPPED overlapped{};
        overlapped.hEvent = changeEvent;
        if (!ReadDirectoryChangesW(folder, buffer.data(), kNoticeBufferBytes, jobs_.SubFolders(), filter, nullptr,
                                   &overlapped, nullptr)) {
            ShowLastError();
            return;
        }
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            jobs_.SetMonitor(MonitorState::Stopping);
            // The outstanding read must end before its buffer goes.
            CancelIoEx(folder, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
            return;
        }
        DWORD bytes = 0;
        if (!GetOverlappedResult(folder, &overlapped, &bytes, TRUE)) {
            ShowLastError();
            continue;
        }
        if (bytes == 0) continue;  // the system dropped the records (overflow): nothing is rescanned
        const auto* base = reinterpret_cast<const BYTE*>(buffer.data());
        DWORD offset = 0;
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
            // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5
            // characters. A name longer than the buffer is cut.
            const size_t chars = std::min<size_t>(record->FileNameLength / sizeof(wchar_t), kNoticeNameChars - 1);
            std::fill(name.begin(), name.end(), L'\0');
            std::copy(record->FileName, record->FileName + chars, name.begin());
            const std::wstring text(name.data(), chars);
            if (reports_.notice) reports_.notice(record->Action, text);
            notices.Apply(record->Action, text);
            if (record->NextEntryOffset == 0) break;
            // The offset is relative to the current record, not to the buffer: steps of 32 and
            // then 40 put the third record at 72.
            offset += record->NextEntryOffset;
            if (offset >= bytes) break;
        }
    }
}

}  // namespace quendra::watch

// One queued file (or watched sub-folder) of watch mode, and the texts its row shows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace quendra::watch {

// The last change seen for a job (column 0 of the job list).
enum class ChangeKind : std::uint8_t {
    Added = 1,
    Removed = 2,
    Modified = 3,
    RenamedOld = 4,
    RenamedNew = 5,
    Existing = 9,
};

// Where a job is in its processing (column 1).
enum class JobState : std::uint8_t {
    Waiting = 0,
    Preparing = 1,
    Running = 2,
    Finished = 3,
    Cancelled = 4,
    Failed = 9,
};

// Actions of the system's change records.
enum NoticeAction : std::uint32_t {
    kNoticeAdded = 1,
    kNoticeRemoved = 2,
    kNoticeModified = 3,
    kNoticeRenamedOld = 4,
    kNoticeRenamedNew = 5,
};

using UnixTime = std::uint32_t;

// Which file stands under a name: the same file id, size and last write time mean the same data.
struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t fileId = 0;
    std::int64_t size = -1;
    std::uint64_t lastWrite = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct WatchJob {
    // Guards every field below: the monitor renames, the runner thread changes the state, the UI reads.
    mutable std::mutex lock;
    JobState state = JobState::Waiting;
    ChangeKind kind = ChangeKind::Added;
    bool isFolder = false;
    std::wstring relName;   // relative to the watch root, no leading backslash
    std::wstring fileName;  // last component; empty for a folder job
    std::int64_t size = -1;
    UnixTime modified = 0;
    UnixTime lastEvent = 0;
    // The runner started for the job (its handles stay with the runner thread that owns them).
    std::uint32_t processId = 0;
    std::uint32_t mainThreadId = 0;
    // Set from dispatch until the runner thread has finished its after-processing; the job is not
    // destroyed before.
    bool inUse = false;
};

std::wstring ChangeKindText(ChangeKind kind);
std::wstring JobStateText(JobState state);

// The last component of a relative name (the whole name when it has no backslash).
std::wstring LastNameComponent(const std::wstring& relName);
// The part of a relative name up to and including its last backslash; empty for a plain name.
std::wstring RelativeFolder(const std::wstring& relName);

}  // namespace quendra::watch

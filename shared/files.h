// Files and folders: path tests, enumeration, sizes, times, attributes, copy, delete, folder creation
// and raw handles. Every system call is made on the long-path form of its argument; the path tests
// work on the ordinary form. Operations with a report flag show the "Error Message" box when it is
// set and only keep the error text otherwise (error_text.h); the last error stays available.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/handle.h"

namespace quendra {

// Path tests (false for an empty path).
bool PathExists(const std::wstring& path);  // file or folder
bool IsFolder(const std::wstring& path);
bool IsUncPath(const std::wstring& path);
bool IsUncServerShare(const std::wstring& path);  // exactly \\server\share
bool IsNetworkPath(const std::wstring& path);     // UNC or a mapped network drive
bool IsFixedDrive(const std::wstring& path);      // drive type of the root (first three characters) is fixed
bool IsRemoteDrive(const std::wstring& path);     // ... is remote
bool StatusOk(const std::wstring& path);          // the runtime's status call succeeds
// Exists, is not a regular file, and is a folder or lies on a fixed drive or is a UNC or network path.
bool IsUsableFolder(const std::wstring& path);

// Two file names compared as the file system does: ordinal, ignoring case.
bool SameFileNameIgnoringCase(const std::wstring& a, const std::wstring& b);

// Shell special folder (5 documents, 37 system) with a trailing backslash; empty when there is none.
std::wstring SpecialFolderPath(int folderId);

using UnixTime = std::uint32_t;  // seconds since 1970-01-01 UTC

struct FileEntry {
    DWORD attributes = 0;
    UnixTime created = 0;
    UnixTime accessed = 0;
    UnixTime written = 0;
    std::int64_t size = 0;
    std::wstring path;  // folder with backslash + name
};

// Appends the entries of folder matching pattern ("*.*") to entries in found order, depth first:
// a folder's entry, then its contents, then its next sibling; never "." or "..". Entries with the
// folder attribute are skipped (and not entered) unless subFolders, hidden ones unless hidden,
// system ones unless system. A folder that is a reparse point (a junction or a symbolic link) is
// listed but never entered. True when at least one entry was listed.
bool EnumerateEntries(const std::wstring& folder, const std::wstring& pattern, std::vector<FileEntry>& entries,
                      bool subFolders, bool hidden, bool system);

// Size of a file, also of one that another program holds open exclusively; -1 on failure.
std::int64_t FileSize(const std::wstring& path, bool report);
// Modification time from the runtime's status call on the path as given; 0 on failure.
UnixTime FileModifiedTime(const std::wstring& path);

// Total bytes of the volume holding path, and the bytes free for the calling user; -1 on failure.
std::int64_t VolumeTotalBytes(const std::wstring& path, bool report);
std::int64_t VolumeFreeBytes(const std::wstring& path, bool report);

std::optional<DWORD> GetAttributes(const std::wstring& path, bool report);
bool SetAttributes(const std::wstring& path, DWORD attributes, bool report);
bool ClearReadOnly(const std::wstring& path);  // reports its failures

// Copies source over target (replacing it); true at once when source does not exist.
bool CopyFileReplacing(const std::wstring& source, const std::wstring& target, bool report = true);
// Deletes a file (clearing its read-only bit when needed), or schedules it for deletion at restart.
// A missing file counts as deleted.
bool DeleteFileOrLater(const std::wstring& path, bool onlyAtRestart, bool report);
// Moves a file or folder to the recycle bin; quiet: no confirmation and no progress display.
bool DeleteToRecycleBin(const std::wstring& path, bool quiet);
// Creates every missing folder of path (a UNC path's server and share are never created).
// A failure other than already-exists (183) shows its box when report is set.
bool CreateFolderPath(const std::wstring& path, bool report = true);

// Opening modes of OpenFileMode.
enum FileMode : int {
    kModeRead = 0,             // read, shared for read, existing, sequential scan
    kModeCreate = 1,           // read and write, no sharing, create always
    kModeOpenAlways = 2,       // read and write, no sharing, open or create
    kModeOpenExisting = 3,     // read and write, no sharing, existing
    kModeBackupShareRead = 4,  // read and write, shared for read, existing, folders too
    kModeBackupShareAll = 5,   // read and write, shared for read and write, existing, folders too
    kModeCreateNew = 6,        // read and write, no sharing, only a file that does not exist yet
};
// An invalid handle on failure or for an unknown mode (ERROR_INVALID_PARAMETER, reported).
FileHandle OpenFileMode(const std::wstring& path, int mode, bool report);

// Writes length bytes in calls of at most kWritePartBytes each. False when a call failed (the last
// error holds its code); a call that wrote nothing ends it with true and written < length.
inline constexpr DWORD kWritePartBytes = 128 * 1024;
bool WriteInParts(HANDLE file, const void* bytes, DWORD length, DWORD& written);

struct FileTimes {
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
};
// An invalid or null handle gives false without a message.
bool GetFileTimes(HANDLE file, FileTimes& times, bool report);
bool SetFileTimes(HANDLE file, const FileTimes& times, bool report);

}  // namespace quendra

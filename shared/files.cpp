#include "shared/files.h"

#include <algorithm>
#include <cstdint>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include "shared/error_text.h"
#include "shared/path_text.h"

namespace quendra {
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;  // 100 ns ticks from 1601 to 1970
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

UnixTime ToUnixTime(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    if (ticks < kUnixEpochAsFileTime) return 0;
    const std::uint64_t seconds = (ticks - kUnixEpochAsFileTime) / 10000000ULL;
    return seconds > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<UnixTime>(seconds);
}

std::int64_t ToSize(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((std::uint64_t{high} << 32) | low);
}

// The root whose drive type the drive tests ask for: the first three characters (C:\).
std::wstring DriveRoot(const std::wstring& path) {
    std::wstring root = OrdinaryPath(path).substr(0, 3);
    if (root.size() == 2 && root[1] == L':') root += L'\\';
    return root;
}

bool StatusOf(const std::wstring& path, struct _stat64& status) {
    return _wstat64(path.c_str(), &status) == 0;
}

void EnumerateInto(const std::wstring& folder, const std::wstring& pattern, std::vector<FileEntry>& entries,
                   DWORD skipMask, bool& listed) {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW(ToLongPath(folder + pattern).c_str(), &data));
    if (!find) return;
    do {
        if (data.dwFileAttributes & skipMask) continue;
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FileEntry entry;
        entry.attributes = data.dwFileAttributes;
        entry.created = ToUnixTime(data.ftCreationTime);
        entry.accessed = ToUnixTime(data.ftLastAccessTime);
        entry.written = ToUnixTime(data.ftLastWriteTime);
        entry.size = ToSize(data.nFileSizeHigh, data.nFileSizeLow);
        entry.path = folder + name;
        // A junction or a symbolic link to a folder can lead back to one of its parents: it is
        // listed with its attributes, but not entered.
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        const std::wstring subFolder = AddTrailingBackslash(entry.path);
        entries.push_back(std::move(entry));
        listed = true;
        if (isFolder) EnumerateInto(subFolder, pattern, entries, skipMask, listed);
    } while (FindNextFileW(find.Get(), &data));
}

// A locked file cannot be opened even for its size, but the directory still knows it.
std::int64_t SizeFromDirectory(const std::wstring& longPath, bool report) {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(longPath.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find && GetLastError() == ERROR_INVALID_PARAMETER)  // systems before the basic level
        find.Attach(FindFirstFileExW(longPath.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find) {
        ReportLastError(report);
        return -1;
    }
    return ToSize(data.nFileSizeHigh, data.nFileSizeLow);
}

// The folder whose volume the free-space call is asked about: the path itself, not its drive's root,
// because another volume may be mounted on a folder of the drive (the system answers for that
// volume). A folder that does not exist yet lands on the volume of its nearest existing parent.
std::wstring VolumeQueryFolder(const std::wstring& path) {
    std::wstring folder = AddTrailingBackslash(OrdinaryPath(path));
    while (!IsFolder(folder)) {
        const std::wstring parent = ParentFolder(folder);
        if (parent.empty() || parent == folder) break;  // a root: the call itself tells whether it exists
        folder = parent;
    }
    return folder;
}

enum class VolumeBytes { Total, FreeForCaller };

std::int64_t QueryVolumeBytes(const std::wstring& path, VolumeBytes which, bool report) {
    using FreeSpaceCall = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");  // always loaded; not ours to free
    const FARPROC found = kernel ? GetProcAddress(kernel, "GetDiskFreeSpaceExW") : nullptr;
    if (!found) return -1;
    const auto freeSpace = reinterpret_cast<FreeSpaceCall>(reinterpret_cast<void*>(found));
    ULARGE_INTEGER freeForCaller{}, total{}, totalFree{};
    if (!freeSpace(ToLongPath(VolumeQueryFolder(path)).c_str(), &freeForCaller, &total, &totalFree)) {
        ReportLastError(report);
        return -1;
    }
    return static_cast<std::int64_t>(which == VolumeBytes::Total ? total.QuadPart : freeForCaller.QuadPart);
}

struct ModeRow {
    DWORD access;
    DWORD sharing;
    DWORD disposition;
    DWORD flags;
};

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr ModeRow kModes[] = {
    {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN},
    {kReadWrite, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL},
    {kReadWrite, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},
    {kReadWrite, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL},
    {kReadWrite, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
    {kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
    {kReadWrite, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL},
};

bool IsOpenHandle(HANDLE file) {
    return file != nullptr && file != INVALID_HANDLE_VALUE;
}

// The attributes of a path, with no "insert a disk" box for an empty drive. Asked of the file system
// itself rather than through the shell's path functions, whose library brings the window libraries
// with it: a join from the command line loads none of them.
DWORD QuietAttributes(const std::wstring& path) {
    DWORD previous = 0;
    const BOOL changed = SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous);
    const DWORD attributes = GetFileAttributesW(OrdinaryPath(path).c_str());
    if (changed) SetThreadErrorMode(previous, nullptr);
    return attributes;
}

}  // namespace

bool PathExists(const std::wstring& path) {
    return !path.empty() && QuietAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = QuietAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsUncPath(const std::wstring& path) {
    return !path.empty() && PathIsUNCW(OrdinaryPath(path).c_str()) != FALSE;
}

bool IsUncServerShare(const std::wstring& path) {
    return !path.empty() && PathIsUNCServerShareW(OrdinaryPath(path).c_str()) != FALSE;
}

bool IsNetworkPath(const std::wstring& path) {
    return !path.empty() && PathIsNetworkPathW(OrdinaryPath(path).c_str()) != FALSE;
}

bool IsFixedDrive(const std::wstring& path) {
    return !path.empty() && GetDriveTypeW(DriveRoot(path).c_str()) == DRIVE_FIXED;
}

bool IsRemoteDrive(const std::wstring& path) {
    return !path.empty() && GetDriveTypeW(DriveRoot(path).c_str()) == DRIVE_REMOTE;
}

bool StatusOk(const std::wstring& path) {
    struct _stat64 status;
    return !path.empty() && StatusOf(OrdinaryPath(path), status);
}

bool IsUsableFolder(const std::wstring& path) {
    if (!PathExists(path)) return false;
    // The runtime's status call fails on a folder with a trailing backslash; only a regular file disqualifies.
    struct _stat64 status;
    if (StatusOf(OrdinaryPath(path), status) && (status.st_mode & _S_IFMT) == _S_IFREG) return false;
    return IsFolder(path) || IsFixedDrive(path) || IsUncPath(path) || IsNetworkPath(path);
}

bool SameFileNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring SpecialFolderPath(int folderId) {
    wchar_t buffer[MAX_PATH + 1] = {};  // the shell's own limit for this call
    if (SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK || buffer[0] == 0) return {};
    return AddTrailingBackslash(buffer);
}

bool EnumerateEntries(const std::wstring& folder, const std::wstring& pattern, std::vector<FileEntry>& entries,
                      bool subFolders, bool hidden, bool system) {
    DWORD skipMask = 0;
    if (!subFolders) skipMask |= FILE_ATTRIBUTE_DIRECTORY;
    if (!hidden) skipMask |= FILE_ATTRIBUTE_HIDDEN;
    if (!system) skipMask |= FILE_ATTRIBUTE_SYSTEM;
    bool listed = false;
    EnumerateInto(AddTrailingBackslash(folder), pattern, entries, skipMask, listed);
    return listed;
}

std::int64_t FileSize(const std::wstring& path, bool report) {
    const std::wstring longPath = ToLongPath(path);
    FileHandle file(CreateFileW(longPath.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return SizeFromDirectory(longPath, report);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) {
        ReportLastError(report);
        return -1;
    }
    return size.QuadPart;
}

UnixTime FileModifiedTime(const std::wstring& path) {
    struct _stat64 status;
    if (path.empty() || !StatusOf(path, status) || status.st_mtime < 0) return 0;
    return status.st_mtime > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<UnixTime>(status.st_mtime);
}

std::int64_t VolumeTotalBytes(const std::wstring& path, bool report) {
    return QueryVolumeBytes(path, VolumeBytes::Total, report);
}

std::int64_t VolumeFreeBytes(const std::wstring& path, bool report) {
    return QueryVolumeBytes(path, VolumeBytes::FreeForCaller, report);
}

std::optional<DWORD> GetAttributes(const std::wstring& path, bool report) {
    const DWORD attributes = GetFileAttributesW(ToLongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ReportLastError(report);
        return std::nullopt;
    }
    return attributes;
}

bool SetAttributes(const std::wstring& path, DWORD attributes, bool report) {
    if (!SetFileAttributesW(ToLongPath(path).c_str(), attributes)) {
        ReportLastError(report);
        return false;
    }
    return true;
}

bool ClearReadOnly(const std::wstring& path) {
    const std::optional<DWORD> attributes = GetAttributes(path, true);
    if (!attributes) return false;
    const DWORD cleared = *attributes & ~kReadOnly;
    return SetAttributes(path, cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL, true);
}

bool CopyFileReplacing(const std::wstring& source, const std::wstring& target, bool report) {
    if (!PathExists(source)) return true;
    if (!CopyFileW(ToLongPath(source).c_str(), ToLongPath(target).c_str(), FALSE)) {
        ReportLastError(report);
        return false;
    }
    return true;
}

bool DeleteFileOrLater(const std::wstring& path, bool onlyAtRestart, bool report) {
    if (!PathExists(path)) return true;
    const std::wstring longPath = ToLongPath(path);
    if (!onlyAtRestart) {
        if (DeleteFileW(longPath.c_str())) return true;
        if (!ClearReadOnly(path)) return false;
        if (DeleteFileW(longPath.c_str())) return true;
    }
    if (MoveFileExW(longPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return true;
    ReportLastError(report);
    return false;
}

bool DeleteToRecycleBin(const std::wstring& path, bool quiet) {
    // The shell takes a list ended by an empty name, and no long-path prefix.
    std::wstring list = OrdinaryPath(path);
    list.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_ALLOWUNDO;
    if (quiet) operation.fFlags |= FOF_NOCONFIRMATION | FOF_SILENT;
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool CreateFolderPath(const std::wstring& path, bool report) {
    if (path.empty()) return false;
    if (PathExists(path)) return true;
    const std::wstring ordinary = OrdinaryPath(path);
    std::size_t walk = 0;
    if (ordinary.size() > 5 && ordinary.compare(0, 2, L"\\\\") == 0) {
        // A share cannot be created: start behind \\server\share.
        const std::size_t server = ordinary.find(L'\\', 2);
        walk = server == std::wstring::npos ? ordinary.size() : ordinary.find(L'\\', server + 1);
        if (walk == std::wstring::npos) walk = ordinary.size();
    }
    while (walk <= ordinary.size()) {
        std::size_t end = ordinary.find(L'\\', walk);
        if (end == std::wstring::npos) end = ordinary.size();
        const std::wstring prefix = ordinary.substr(0, end);
        if (!prefix.empty() && !PathExists(prefix) && !IsUncServerShare(prefix) &&
            !CreateDirectoryW(ToLongPath(prefix).c_str(), nullptr) &&
            ReportLastError(report, ERROR_ALREADY_EXISTS) != ERROR_ALREADY_EXISTS)
            return false;
        if (end + 1 >= ordinary.size()) break;  // the whole path, or only its trailing backslash left
        walk = end + 1;
    }
    return true;
}

FileHandle OpenFileMode(const std::wstring& path, int mode, bool report) {
    if (mode < 0 || mode >= static_cast<int>(std::size(kModes))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportLastError(report);
        return {};
    }
    const ModeRow& row = kModes[mode];
    FileHandle file(
        CreateFileW(ToLongPath(path).c_str(), row.access, row.sharing, nullptr, row.disposition, row.flags, nullptr));
    if (!file) ReportLastError(report);
    return file;
}

bool WriteInParts(HANDLE file, const void* bytes, DWORD length, DWORD& written) {
    // One large write puts the file's cache pages in large units: on Linux (Wine) each then takes
    // contiguous free memory, which on a virtual machine has often gone back to its host and costs a
    // fault per page at first touch. A join written in one call per 256 KiB ran at half the speed of
    // cat, written in parts of 128 KiB as fast as it; on Windows the parts cost nothing.
    written = 0;
    while (written < length) {
        DWORD put = 0;
        const DWORD part = std::min(length - written, kWritePartBytes);
        if (!WriteFile(file, static_cast<const std::uint8_t*>(bytes) + written, part, &put, nullptr)) return false;
        if (put == 0) break;
        written += put;
    }
    return true;
}

bool GetFileTimes(HANDLE file, FileTimes& times, bool report) {
    if (!IsOpenHandle(file)) return false;
    if (!GetFileTime(file, &times.created, &times.accessed, &times.written)) {
        ReportLastError(report);
        return false;
    }
    return true;
}

bool SetFileTimes(HANDLE file, const FileTimes& times, bool report) {
    if (!IsOpenHandle(file)) return false;
    if (!SetFileTime(file, &times.created, &times.accessed, &times.written)) {
        ReportLastError(report);
        return false;
    }
    return true;
}

}  // namespace quendra

/*
 * Answers the job list's questions about files and time from the system, and keeps its rows in a
 * list view control. The environment methods mostly forward to shared helpers, while the free
 * functions open handles to learn who holds a file, which file it is, or where a folder really
 * lies. The row methods hand their work to the UI caller and take results back through captured
 * locals, so they depend on that call returning after the step has run. Attach has to come first,
 * because the list handle starts out null.
 */
#include "main/watch/job_list_system.h"

#include <commctrl.h>

#include <ctime>

#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"

namespace quendra::watch {

UnixTime SystemWatchEnvironment::Now() {
    return static_cast<UnixTime>(std::time(nullptr));
}

bool SystemWatchEnvironment::IsFolder(const std::wstring& path) {
    // The namespace is spelled out because the member of the same name hides the shared function;
    // without it this line would call itself without end.
    return quendra::IsFolder(path);
}

bool SystemWatchEnvironment::Exists(const std::wstring& path) {
    return PathExists(path);
}

std::int64_t SystemWatchEnvironment::FileSize(const std::wstring& path) {
    return quendra::FileSize(path, false);
}

UnixTime SystemWatchEnvironment::ModifiedTime(const std::wstring& path) {
    return FileModifiedTime(path);
}

std::wstring SystemWatchEnvironment::SizeText(std::int64_t size) {
    return quendra::SizeText(size);
}

std::wstring SystemWatchEnvironment::TimeText(UnixTime time) {
    return LocalTimeText(time);
}

std::vector<ScanEntry> SystemWatchEnvironment::Scan(const std::wstring& folder, bool subFolders) {
    std::vector<FileEntry> entries;
    // The helper gets the folder with its backslash and the pattern for all names; its results are
    // then reduced to the path and a folder flag, which is all the job list takes.
    EnumerateEntries(AddTrailingBackslash(folder), L"*.*", entries, subFolders, false, false);
    std::vector<ScanEntry> found;
    for (const FileEntry& entry : entries)
        found.push_back({entry.path, (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    return found;
}

bool SystemWatchEnvironment::SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return SameFileNameIgnoringCase(a, b);
}

std::wstring LocalTimeText(UnixTime time) {
    const std::time_t value = time;
    std::tm local{};
    // A time that cannot be converted gives an empty text instead of a made-up date.
    if (localtime_s(&local, &value) != 0) return {};
    // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
    // 2024 and month 1.
    return TimeStampText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
}

bool NoWriterHoldsFile(const std::wstring& path) {
    // Sharing only reads makes the open fail while another handle has write access. It fails just
    // as well for a missing file or one that may not be read, so false means "not now" rather than
    // "a writer exists". The answer holds for the moment of the open only.
    const FileHandle file(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

std::optional<FileIdentity> ReadFileIdentity(const std::wstring& path) {
    // Asking for attributes alone and sharing everything lets this succeed while another program
    // is still writing the file, and does not block that program's own access.
    const FileHandle file(CreateFileW(ToLongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
    // An identity is given for files only, so a folder under this path counts as no file.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    FileIdentity identity;
    identity.volume = information.dwVolumeSerialNumber;
    // The halves are widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 4294967298.
    identity.fileId = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.size =
        static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
    identity.lastWrite =
        (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) | information.ftLastWriteTime.dwLowDateTime;
    return identity;
}

std::wstring ResolvedFolder(const std::wstring& folder) {
    const std::wstring given = AddTrailingBackslash(folder);
    // CreateFileW opens a folder only with the backup semantics flag; without it this function
    // would hand back the given path each time.
    const FileHandle handle(CreateFileW(ToLongPath(given).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return given;
    std::wstring resolved(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle.Get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // The call returns 0 on failure and the needed size when the buffer is too small, so both
    // cases fall back to the given folder. On success the length leaves out the terminating null,
    // which the resize then cuts off.
    if (length == 0 || length >= resolved.size()) return given;
    resolved.resize(length);
    // The network form is tested first because it also begins with the shorter prefix.
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a becomes C:\a, so the result
    // compares with ordinary paths.
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        resolved = L"\\\\" + resolved.substr(8);
    } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
        resolved = resolved.substr(4);
    }
    return AddTrailingBackslash(resolved);
}

SetFiles DiskSetFiles() {
    SetFiles files;
    // A folder that bears the name of a piece or copy is reported as missing, so it cannot pass
    // for one.
    files.size = [](const std::wstring& path) {
        return quendra::IsFolder(path) ? -1 : quendra::FileSize(path, false);
    };
    files.bytes = [](const std::wstring& path) -> std::optional<std::string> {
        const FileHandle file = OpenFileMode(path, kModeRead, false);
        if (!file) return std::nullopt;
        std::string bytes;
        char buffer[65536];
        DWORD read = 0;
        while (ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
        return bytes;
    };
    // The lambda keeps its own copy of the bytes function. A reference to the local files object
    // would dangle once the object is returned.
    files.ansiText = [bytes = files.bytes](const std::wstring& path) -> std::optional<std::wstring> {
        const auto read = bytes(path);
        if (!read) return std::nullopt;
        return AnsiToWide(*read);
    };
    return files;
}

namespace {

struct Column {
    const wchar_t* header;
    int format;
};
// The order here is the column order that SetRow writes by index, so both must change together.
constexpr Column kColumns[kJobColumns] = {
    {L"状態", LVCFMT_LEFT},    {L"分割", LVCFMT_CENTER},   {L"ファイル", LVCFMT_LEFT},
    {L"サイズ", LVCFMT_RIGHT}, {L"更新日時", LVCFMT_LEFT},
};

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    ListView_SetItemText(list, row, column, const_cast<wchar_t*>(text.c_str()));
}

}  // namespace

void JobListView::Attach(HWND list, const ColumnWidths& widths) {
    list_ = list;
    ListView_SetExtendedListViewStyleEx(list_, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Attaching a control that already has columns keeps them and their present widths; inserting
    // again would double them.
    if (Header_GetItemCount(ListView_GetHeader(list_)) > 0) return;
    for (int i = 0; i < kJobColumns; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = kColumns[i].format;
        column.cx = widths[i];
        column.pszText = const_cast<wchar_t*>(kColumns[i].header);
        column.iSubItem = i;
        ListView_InsertColumn(list_, i, &column);
    }
}

ColumnWidths JobListView::Widths() const {
    ColumnWidths widths{};
    for (int i = 0; i < kJobColumns; ++i) widths[i] = ListView_GetColumnWidth(list_, i);
    return widths;
}

void JobListView::Exclusive(const std::function<void()>& step) {
    // The UI thread makes every change of the rows and runs the ticks: a step there is one piece.
    ui_.Call(step);
}

int JobListView::AddRow(WatchJob* job) {
    int row = -1;
    ui_.Call([&] {
        LVITEMW item{};
        item.mask = LVIF_PARAM | LVIF_TEXT;
        item.iItem = ListView_GetItemCount(list_);
        item.pszText = const_cast<wchar_t*>(L"");
        // The row carries the job's address as its parameter, which is what FindRow searches for
        // and RowJob hands back. The control does not own the job, so the row must go before the
        // job does.
        item.lParam = reinterpret_cast<LPARAM>(job);
        row = ListView_InsertItem(list_, &item);
    });
    return row;
}

int JobListView::FindRow(const WatchJob* job) {
    int row = -1;
    ui_.Call([&] {
        LVFINDINFOW find{};
        find.flags = LVFI_PARAM;
        find.lParam = reinterpret_cast<LPARAM>(job);
        // The search starts after index -1, that is at the first row, and gives -1 when no row
        // carries the job.
        row = ListView_FindItem(list_, -1, &find);
    });
    return row;
}

void JobListView::SetRow(int row, WatchJob* job, const RowTexts& texts) {
    ui_.Call([&] {
        // A row number may be out of date by the time the step runs, and FindRow gives -1 for an
        // unknown job. Both are dropped here without touching another row.
        if (row < 0 || row >= ListView_GetItemCount(list_)) return;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        item.lParam = reinterpret_cast<LPARAM>(job);
        ListView_SetItem(list_, &item);
        SetCell(list_, row, 0, texts.kind);
        SetCell(list_, row, 1, texts.state);
        SetCell(list_, row, 2, texts.fileName);
        // Size and time keep their earlier texts when the file cannot be read now.
        if (texts.size) SetCell(list_, row, 3, *texts.size);
        if (texts.modified) SetCell(list_, row, 4, *texts.modified);
    });
}

void JobListView::DeleteRow(int row) {
    ui_.Call([&] { ListView_DeleteItem(list_, row); });
}

int JobListView::RowCount() {
    int count = 0;
    ui_.Call([&] { count = ListView_GetItemCount(list_); });
    return count;
}

WatchJob* JobListView::RowJob(int row) {
    WatchJob* job = nullptr;
    ui_.Call([&] {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        // A row that does not exist leaves the result null, so callers can tell it from a real
        // job.
        if (ListView_GetItem(list_, &item)) job = reinterpret_cast<WatchJob*>(item.lParam);
    });
    return job;
}

}  // namespace quendra::watch

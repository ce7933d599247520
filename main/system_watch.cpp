/*
 * Gives the folder watch its view of the system, such as clock, files and folder scans, and shows
 * its jobs in a list view. Most environment methods pass straight on to shared helpers. The job
 * list keeps each row's texts in texts_ beside the control, and both must gain and lose rows
 * together, since a row number indexes both. Access to rows goes through ui_.Call, while Attach
 * and Widths use the control directly, and Attach must come first because it sets the list handle.
 */
#include "main/system_watch.h"

#include <commctrl.h>

#include <ctime>

#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"

namespace quendra::watch {

UnixTime SystemWatchEnvironment::Now() {
    return static_cast<UnixTime>(std::time(nullptr));
}

bool SystemWatchEnvironment::IsFolder(const std::wstring& path) {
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

// Collects the entries first and then reduces each to its path and a folder flag, taken from the
// directory attribute.
std::vector<ScanEntry> SystemWatchEnvironment::Scan(const std::wstring& folder, bool subFolders) {
    std::vector<FileEntry> entries;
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
    // A time that cannot be converted gives empty text instead of a made-up date.
    if (localtime_s(&local, &value) != 0) return {};
    // The C library counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
    return TimeStampText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
}

// Opens the file while sharing it for reading only, which fails as long as another handle has
// write access. A missing file or one that may not be read gives false too. The handle closes on
// return, so the answer holds only for that moment.
bool NoWriterHoldsFile(const std::wstring& path) {
    const FileHandle file(CreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

namespace {

struct Column {
    const wchar_t* header;
    int format;
};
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
    // A list that already has columns keeps them with their present widths; attaching again does
    // not apply the widths passed in.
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

void JobListView::Changed() const {
    if (observer_) observer_();
}

// Appends a row that carries the job's pointer and no text yet; SetRow fills it. The list does not
// own the job, so the job has to outlive its row. Returns -1 if the insertion failed.
int JobListView::AddRow(WatchJob* job) {
    int row = -1;
    ui_.Call([&] {
        LVITEMW item{};
        item.mask = LVIF_PARAM | LVIF_TEXT;
        item.iItem = ListView_GetItemCount(list_);
        item.pszText = const_cast<wchar_t*>(L"");
        item.lParam = reinterpret_cast<LPARAM>(job);
        row = ListView_InsertItem(list_, &item);
        // Uses the index the control returned, not the one asked for, so that texts_ matches the
        // row's actual place.
        if (row >= 0) texts_.insert(texts_.begin() + row, std::array<std::wstring, kJobColumns>{});
        Changed();
    });
    return row;
}

int JobListView::FindRow(const WatchJob* job) {
    int row = -1;
    ui_.Call([&] {
        LVFINDINFOW find{};
        find.flags = LVFI_PARAM;
        find.lParam = reinterpret_cast<LPARAM>(job);
        // Starting at -1 searches from the first row; -1 as the result means that no row carries
        // this job.
        row = ListView_FindItem(list_, -1, &find);
    });
    return row;
}

// Replaces the job and the texts of an existing row; a row number out of range is ignored. Size
// and modified time are optional, and leaving one out keeps the text shown so far.
void JobListView::SetRow(int row, WatchJob* job, const RowTexts& texts) {
    ui_.Call([&] {
        if (row < 0 || row >= ListView_GetItemCount(list_)) return;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        item.lParam = reinterpret_cast<LPARAM>(job);
        ListView_SetItem(list_, &item);
        auto& shown = texts_.at(row);
        shown[0] = texts.kind;
        shown[1] = texts.state;
        shown[2] = texts.fileName;
        if (texts.size) shown[3] = *texts.size;
        if (texts.modified) shown[4] = *texts.modified;
        for (int column = 0; column < kJobColumns; ++column) SetCell(list_, row, column, shown[column]);
        Changed();
    });
}

void JobListView::DeleteRow(int row) {
    ui_.Call([&] {
        // If the control refuses, texts_ must stay untouched, or the texts of later rows would
        // shift against the list.
        if (!ListView_DeleteItem(list_, row)) return;
        texts_.erase(texts_.begin() + row);
        Changed();
    });
}

int JobListView::RowCount() {
    int count = 0;
    ui_.Call([&] { count = ListView_GetItemCount(list_); });
    return count;
}

// Gives a null pointer when the row does not exist.
WatchJob* JobListView::RowJob(int row) {
    WatchJob* job = nullptr;
    ui_.Call([&] {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (ListView_GetItem(list_, &item)) job = reinterpret_cast<WatchJob*>(item.lParam);
    });
    return job;
}

}  // namespace quendra::watch

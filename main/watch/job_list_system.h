// The job list's view of the real system (files, clock, names) and of the real list view 1040.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/watch/set_check.h"
#include "main/watch/ui_call.h"
#include "main/watch/watch_jobs.h"

namespace quendra::watch {

class SystemWatchEnvironment : public WatchEnvironment {
public:
    UnixTime Now() override;
    bool IsFolder(const std::wstring& path) override;
    bool Exists(const std::wstring& path) override;
    std::int64_t FileSize(const std::wstring& path) override;
    UnixTime ModifiedTime(const std::wstring& path) override;
    std::wstring SizeText(std::int64_t size) override;
    std::wstring TimeText(UnixTime time) override;
    std::vector<ScanEntry> Scan(const std::wstring& folder, bool subFolders) override;
    bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) override;
};

// "%04d/%02d/%02d %02d:%02d:%02d" in local time.
std::wstring LocalTimeText(UnixTime time);
// Whether a file can be opened for reading without sharing write access: no writer holds it open.
bool NoWriterHoldsFile(const std::wstring& path);
// Which file stands under the path now; none when there is none (or it cannot be asked).
std::optional<FileIdentity> ReadFileIdentity(const std::wstring& path);
// The folder as the file system resolves it (links followed), with a trailing backslash; the folder
// as given when it cannot be opened.
std::wstring ResolvedFolder(const std::wstring& folder);
// The files of a split set as they are on disk, for SetShortfall.
SetFiles DiskSetFiles();

inline constexpr int kJobColumns = 5;
using ColumnWidths = std::array<int, kJobColumns>;

// The rows of list view 1040, changed on the UI thread whoever asks.
class JobListView : public JobRows {
public:
    explicit JobListView(const UiCaller& ui) : ui_(ui) {}

    void Attach(HWND list, const ColumnWidths& widths);  // on the UI thread: columns and full-row selection
    HWND List() const { return list_; }
    ColumnWidths Widths() const;

    void Exclusive(const std::function<void()>& step) override;
    int AddRow(WatchJob* job) override;
    int FindRow(const WatchJob* job) override;
    void SetRow(int row, WatchJob* job, const RowTexts& texts) override;
    void DeleteRow(int row) override;
    int RowCount() override;
    WatchJob* RowJob(int row) override;

private:
    const UiCaller& ui_;
    HWND list_ = nullptr;
};

}  // namespace quendra::watch

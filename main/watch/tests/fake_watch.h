// A file tree and a list view in memory, for feeding the job list and the monitor's rules.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "main/watch/watch_jobs.h"

namespace quendra::watch::test {

// Stands in for disk and clock with a sorted map, so a test decides what exists and what time it
// is. Folders are entries of their own: adding a file does not create its parents.
class FakeEnvironment : public WatchEnvironment {
public:
    struct Node {
        bool isFolder = false;
        bool hidden = false;
        std::int64_t size = 0;
    };
    // Full paths; folders without a trailing backslash.
    std::map<std::wstring, Node> tree;
    // The clock stands still until a test changes it, which makes waiting times exact.
    UnixTime now = 1000;

    void AddFile(const std::wstring& path, std::int64_t size = 10, bool hidden = false) {
        tree[path] = Node{false, hidden, size};
    }
    void AddFolder(const std::wstring& path) { tree[path] = Node{true, false, 0}; }
    void Remove(const std::wstring& path) {
        // The backslash in the comparison limits the removal to the path and what lies beneath it:
        // removing C:\a takes C:\a\b along but leaves C:\ab. Erasing yields the next iterator, so
        // the walk stays valid.
        for (auto it = tree.begin(); it != tree.end();)
            it = (it->first == path || it->first.rfind(path + L"\\", 0) == 0) ? tree.erase(it) : std::next(it);
    }

    UnixTime Now() override { return now; }
    bool IsFolder(const std::wstring& path) override {
        const auto found = tree.find(Trimmed(path));
        return found != tree.end() && found->second.isFolder;
    }
    bool Exists(const std::wstring& path) override { return tree.count(Trimmed(path)) != 0; }
    std::int64_t FileSize(const std::wstring& path) override {
        // The path is looked up as given, without trimming, so a file has to be asked for by the
        // exact key it was added under. An unknown path gives -1, a folder 0.
        const auto found = tree.find(path);
        return found == tree.end() ? -1 : found->second.size;
    }
    // Each existing path has the same fixed time, and 0 marks a missing one.
    UnixTime ModifiedTime(const std::wstring& path) override { return Exists(path) ? 86400 : 0; }
    std::wstring SizeText(std::int64_t size) override { return std::to_wstring(size) + L" B"; }
    std::wstring TimeText(UnixTime time) override { return L"t" + std::to_wstring(time); }
    std::vector<ScanEntry> Scan(const std::wstring& folder, bool subFolders) override {
        std::vector<ScanEntry> entries;
        ScanInto(Trimmed(folder), subFolders, entries);
        return entries;
    }
    bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) override {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Upper(x) == Upper(y); });
    }

private:
    // Covers ASCII and full-width Latin letters, whose small forms both lie 32 above the capitals:
    // U+FF41 becomes U+FF21. Other letters compare by exact value.
    static wchar_t Upper(wchar_t c) {
        if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
        if (c >= L'\uFF41' && c <= L'\uFF5A') return static_cast<wchar_t>(c - 32);  // full-width letters
        return c;
    }
    static std::wstring Trimmed(std::wstring path) {
        while (!path.empty() && path.back() == L'\\') path.pop_back();
        return path;
    }
    // Lists a folder's direct children and descends into each folder right after listing it, so a
    // parent comes before its contents. A folder's contents are reached only if the folder itself
    // is in the tree.
    void ScanInto(const std::wstring& folder, bool subFolders, std::vector<ScanEntry>& entries) {
        for (const auto& [path, node] : tree) {
            if (path.size() <= folder.size() + 1 || path.rfind(folder + L"\\", 0) != 0) continue;
            // With folder C:\w, the path C:\w\a\b has another backslash after the prefix and is
            // passed over here; it turns up when the recursion reaches C:\w\a.
            if (path.find(L'\\', folder.size() + 1) != std::wstring::npos) continue;  // not a direct child
            // Skipping a hidden folder also skips what is beneath it, since the recursion is not
            // entered. Without subfolders, folders are left out of the result altogether.
            if (node.hidden || (node.isFolder && !subFolders)) continue;
            entries.push_back({path, node.isFolder});
            if (node.isFolder) ScanInto(path, subFolders, entries);
        }
    }
};

// Keeps rows in a vector, with row numbers as indexes, so deleting one moves the later ones down
// as in a list view.
class FakeRows : public JobRows {
public:
    struct Row {
        WatchJob* job = nullptr;
        RowTexts texts;
    };
    std::vector<Row> rows;
    // Counts the SetRow calls, so a test can tell whether a row was written again even when its
    // texts stayed the same.
    int updates = 0;
    // A list view is changed on one thread only; the lock stands in for that thread.
    std::recursive_mutex lock;

    void Exclusive(const std::function<void()>& step) override {
        // The mutex is recursive because the step usually calls other row methods, which lock it
        // again on the same thread.
        std::lock_guard guard(lock);
        step();
    }
    int AddRow(WatchJob* job) override {
        std::lock_guard guard(lock);
        rows.push_back({job, {}});
        return static_cast<int>(rows.size()) - 1;
    }
    int FindRow(const WatchJob* job) override {
        std::lock_guard guard(lock);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].job == job) return static_cast<int>(i);
        return -1;
    }
    void SetRow(int row, WatchJob* job, const RowTexts& texts) override {
        std::lock_guard guard(lock);
        ++updates;
        // A row number out of range throws here and fails the test, where the real view ignores
        // it.
        Row& target = rows.at(row);
        target.job = job;
        // The earlier size and time are saved before the whole record is overwritten, then put
        // back where the new texts carry none, as the real view keeps its cells.
        const auto size = target.texts.size;
        const auto modified = target.texts.modified;
        target.texts = texts;
        if (!texts.size) target.texts.size = size;
        if (!texts.modified) target.texts.modified = modified;
    }
    void DeleteRow(int row) override {
        std::lock_guard guard(lock);
        rows.erase(rows.begin() + row);
    }
    int RowCount() override {
        std::lock_guard guard(lock);
        return static_cast<int>(rows.size());
    }
    WatchJob* RowJob(int row) override {
        std::lock_guard guard(lock);
        return rows.at(row).job;
    }

    // "kind|state|file" of every row.
    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> lines;
        for (const Row& row : rows)
            lines.push_back(row.texts.kind + L"|" + row.texts.state + L"|" + row.texts.fileName);
        return lines;
    }
};

}  // namespace quendra::watch::test

/*
 * Stateless helpers that choose the next row to start and build the texts and paths of a run. What
 * they need from outside comes in as arguments or callbacks, and paths are joined by plain
 * concatenation, so folders must already end in a backslash; MoveFolderFor supplies that for the
 * move folder.
 */
#include "main/watch/watch_dispatch.h"

#include <cwchar>

namespace quendra::watch {

// For the rows Running, Waiting but unreadable, and Cancelled but readable, the result is total 3,
// index 2, candidate 2. Without the last row it is total 2, index 2, candidate -1.
TickScan ScanForCandidate(int rowCount, const std::function<JobState(int row)>& state,
                          const std::function<bool(int row)>& readable) {
    TickScan scan;
    scan.total = rowCount;
    for (; scan.index < rowCount; ++scan.index) {
        const JobState rowState = state(scan.index);
        const bool startable = rowState == JobState::Waiting || rowState == JobState::Cancelled;
        if (startable && readable(scan.index)) {
            scan.candidate = scan.index;
            break;
        }
    }
    return scan;
}

TickScan ScanForCandidate(const std::vector<RowCandidate>& rows) {
    return ScanForCandidate(
        static_cast<int>(rows.size()), [&](int row) { return rows[row].state; },
        [&](int row) { return rows[row].readable; });
}

std::wstring WatchingStatusText(int running, int remaining) {
    return L"監視中！！ 処理中：" + std::to_wstring(running) + L" 残り：" + std::to_wstring(remaining);
}

std::wstring WatchRunCommandLine(const WatchRunPieces& pieces, const std::wstring& relName) {
    std::wstring line = pieces.quotedRunner + L" " + pieces.options + L"-m -a ";
    if (pieces.subFolders) line += L"-n ";
    line += L"\"" + pieces.destinationFolder + RelativeFolder(relName) + L"\" ";
    line += L"\"" + pieces.watchRoot + relName + L"\" ";
    return line;
}

std::wstring MoveFolderFor(const std::wstring& movePath, const std::wstring& watchRoot) {
    if (movePath.empty()) return watchRoot + L"QuendraEnd\\";
    return movePath.back() == L'\\' ? movePath : movePath + L'\\';
}

// With relName "a\b.txt" and "a\001 b.txt" already taken in the move folder, the result ends in
// "a\002 b.txt". The number stands in front, so the extension is kept.
std::wstring FreeNumberedName(const std::wstring& moveFolder, const std::wstring& relName,
                              const std::function<bool(const std::wstring&)>& exists) {
    const std::wstring folder = moveFolder + RelativeFolder(relName);
    const std::wstring fileName = LastNameComponent(relName);
    for (unsigned n = 1;; ++n) {
        wchar_t number[16];
        // Three digits are a minimum: 1000 prints in full, and the longest unsigned value still
        // fits the buffer.
        std::swprintf(number, 16, L"%03u ", n);
        std::wstring candidate = folder + number + fileName;
        if (!exists(candidate)) return candidate;
    }
}

}  // namespace quendra::watch

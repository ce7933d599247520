// The pieces of watch-mode dispatch that need no system: which row a tick starts, the line the
// dialog shows, a job's runner command line and the name an older file is moved out of the way to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/watch/watch_job.h"

namespace quendra::watch {

struct RowCandidate {
    JobState state = JobState::Waiting;
    bool readable = true;  // the file can be opened without sharing write access: its writer has closed it
};

struct TickScan {
    int total = 0;       // rows seen
    int index = 0;       // rows passed over before the candidate (total when there is none)
    int candidate = -1;  // the row to start, -1 for none
};

// The first Waiting or Cancelled row whose file is complete. readable is asked only of such rows.
TickScan ScanForCandidate(int rowCount, const std::function<JobState(int row)>& state,
                          const std::function<bool(int row)>& readable);
TickScan ScanForCandidate(const std::vector<RowCandidate>& rows);

// "監視中！！ 処理中：%d 残り：%d".
std::wstring WatchingStatusText(int running, int remaining);

struct WatchRunPieces {
    std::wstring quotedRunner;       // "…\QuendraRun.exe" with its quotes
    std::wstring options;            // the watch-mode options, each followed by a blank
    bool subFolders = false;         // FlgUnder
    std::wstring destinationFolder;  // with a trailing backslash
    std::wstring watchRoot;          // with a trailing backslash
};

// The runner's command line for one job: runner, options, "-m -a ", "-n " for sub-folders, then the
// destination (with the job's relative folder) and the source, each quoted and followed by a blank.
std::wstring WatchRunCommandLine(const WatchRunPieces& pieces, const std::wstring& relName);

// The move folder of the after-processing: MovePath with a trailing backslash, or the watch root's
// QuendraEnd folder when MovePath is empty.
std::wstring MoveFolderFor(const std::wstring& movePath, const std::wstring& watchRoot);

// The first free name "%s%s%03d %s" (move folder, relative folder, n from 1, file name).
std::wstring FreeNumberedName(const std::wstring& moveFolder, const std::wstring& relName,
                              const std::function<bool(const std::wstring&)>& exists);

}  // namespace quendra::watch

// The split procedure's working state around the SplitJob: the file list, the open source and
// restore information files, the transfer buffers and the progress dialog that shows the rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/file_io.h"
#include "runner/job_outputs.h"
#include "runner/progress_dialog.h"
#include "runner/side_files.h"
#include "runner/split_job.h"
#include "runner/transfer_pipeline.h"
#include "shared/files.h"

namespace quendra::runner {

struct SourceEntry {
    std::wstring path;
    std::wstring destination;  // empty: the job's destination folder
};

struct SplitRun {
    SplitRun(SplitJob& job, ProgressDialog& dialog) : job(job), dialog(dialog) {}

    SplitJob& job;
    ProgressDialog& dialog;
    std::vector<SourceEntry> entries;
    std::vector<std::wstring> skippedLinks;  // linked folders of the folder sources, not entered
    RunnerFile source;
    FileTimes sourceTimes;
    InfoFile infoFile;
    TransferPipeline pipeline;
    JobOutputs outputs;       // what the run's source files have written or will write
    ULONGLONG startTick = 0;  // the file's start, for the seconds of its end row

    bool CancelRequested() const { return dialog.CancelRequested(); }
    // A row for the dialog and the log, when either shows it.
    void Row(const std::wstring& item, const std::wstring& content) {
        if (job.KeepsRows()) dialog.AddRow(item, content);
    }
    TransferFlags Flags() const { return {dialog.CancelFlag(), dialog.PausedFlag()}; }
};

// "%s (%s Byte)".
std::wstring SizeWithBytes(std::int64_t size);
// The local time as "YYYY/MM/DD hh:mm:ss".
std::wstring LocalTimeStamp();

}  // namespace quendra::runner

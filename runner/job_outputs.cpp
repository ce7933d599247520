/*
 * Maps each output path, folded to upper case, to the index of the source file that owns it, and
 * lists the paths a job may leave. The planned list can be tested against the map for clashes
 * before it is added.
 */
#include "runner/job_outputs.h"

#include <windows.h>

#include "shared/codepage.h"
#include "shared/par2_create.h"

namespace quendra::runner {

namespace {

// The name as the file system matches it: Data.bin and data.bin are one file on Windows and under
// Wine, whatever the folder below holds.
std::wstring NameKey(const std::wstring& path) {
    if (path.empty()) return path;
    // The invariant locale keeps the key independent of the user's language settings.
    std::wstring key(path.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(),
                                     static_cast<int>(path.size()), key.data(), static_cast<int>(key.size()),
                                     nullptr, nullptr, 0);
    // Without a folded form the path itself is the key, so matching then respects case.
    if (length <= 0) return path;
    key.resize(static_cast<size_t>(length));
    return key;
}

}  // namespace

bool JobOutputs::TakenByOther(const std::wstring& path, std::int32_t fileIndex) const {
    const auto found = owners_.find(NameKey(path));
    return found != owners_.end() && found->second != fileIndex;
}

std::wstring JobOutputs::FirstTakenByOther(const std::vector<std::wstring>& paths, std::int32_t fileIndex) const {
    for (const std::wstring& path : paths) {
        if (TakenByOther(path, fileIndex)) return path;
    }
    return {};
}

void JobOutputs::Add(const std::vector<std::wstring>& paths, std::int32_t fileIndex) {
    // emplace keeps the first owner: if file 0 holds A.BIN, adding a.bin for file 1 changes
    // nothing.
    for (const std::wstring& path : paths) owners_.emplace(NameKey(path), fileIndex);
}

std::vector<std::wstring> PlannedOutputs(const SplitJob& job) {
    std::vector<std::wstring> paths = job.outputNames;
    const std::wstring base = job.fileDestination + job.fileName;
    // No output names means that nothing is split or copied, so only the log can remain.
    if (!job.outputNames.empty()) {
        // Encryption brings the .exe even when no restore tool was asked for.
        if (job.encrypt || (job.makeRestoreTool && job.splitMode)) paths.push_back(base + L".exe");
        if (job.encrypt) paths.push_back(base + L".pwd");
        if (job.splitMode && job.writeRestoreInfo) {
            paths.push_back(base + L".tcm");
            paths.push_back(base + L".sha256");
        }
        if (job.splitMode && job.recoveryPieces > 0) {
            const auto names = Par2FileNames(WideToUtf8(job.fileName), static_cast<std::uint32_t>(job.recoveryPieces));
            for (const std::string& name : names) paths.push_back(job.fileDestination + Utf8ToWide(name).value_or(L""));
        }
    }
    if (job.writeLog) paths.push_back(base + L".log");
    return paths;
}

}  // namespace quendra::runner

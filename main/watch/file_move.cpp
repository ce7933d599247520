#include "main/watch/file_move.h"

#include <cstdint>
#include <mutex>
#include <optional>

#include "main/progress/main_progress.h"
#include "shared/error_text.h"
#include "shared/files.h"
#include "shared/path_text.h"
#include "shared/progress_window.h"

namespace quendra {

namespace {

MoveWithProgressCall& Seam() {
    static MoveWithProgressCall seam;
    return seam;
}

// The progress window is one per process: a move that needs it waits for the one before.
std::mutex& WindowTurn() {
    static std::mutex turn;
    return turn;
}

constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED;

struct CopyState {
    bool windowOpen = false;
};

// What stands under a target name, to tell whether a failed copy has written there.
struct TargetState {
    std::int64_t size = 0;
    std::uint64_t lastWrite = 0;
    bool operator==(const TargetState&) const = default;
};

std::optional<TargetState> ReadTargetState(const std::wstring& longPath) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return TargetState{
        static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow),
        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime};
}

DWORD CALLBACK ReportProgress(LARGE_INTEGER totalSize, LARGE_INTEGER totalTransferred, LARGE_INTEGER streamSize,
                              LARGE_INTEGER streamTransferred, DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
    auto& state = *static_cast<CopyState*>(data);
    if (!state.windowOpen) return PROGRESS_CONTINUE;
    ProgressPump();
    if (ProgressCancelled()) {
        ProgressClose();
        state.windowOpen = false;
        return PROGRESS_CANCEL;
    }
    ProgressSetCounts(static_cast<uint64_t>(streamTransferred.QuadPart), static_cast<uint64_t>(streamSize.QuadPart));
    ProgressPump();
    if (totalTransferred.QuadPart >= totalSize.QuadPart) {
        ProgressClose();
        state.windowOpen = false;
    }
    return PROGRESS_CONTINUE;
}

bool MoveAcrossVolumes(HWND owner, const std::wstring& source, const std::wstring& target,
                       const std::wstring& firstLine) {
    const std::lock_guard turn(WindowTurn());
    CopyState state;
    state.windowOpen = ProgressOpen(MainProgressLayout(), owner);
    if (state.windowOpen) {
        ProgressSetFirstLine(firstLine, false);
        ProgressSetSecondLine(L"ファイルを移動しています");
        ProgressSetCounts(0, 0);
        ProgressShow(L"ファイルの移動");
    }
    const std::wstring from = ToLongPath(source);
    const std::wstring to = ToLongPath(target);
    const std::optional<TargetState> before = ReadTargetState(to);
    // A copy ends by deleting the source, which some systems refuse for a read-only file: the bit goes
    // first and comes back when the move fails (the target is made writable anyway).
    const DWORD attributes = GetFileAttributesW(from.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(from.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const BOOL moved = Seam() ? Seam()(from.c_str(), to.c_str(), ReportProgress, &state, kMoveFlags)
                              : MoveFileWithProgressW(from.c_str(), to.c_str(), ReportProgress, &state, kMoveFlags);
    const DWORD error = GetLastError();
    if (!moved && readOnly) SetFileAttributesW(from.c_str(), attributes);
    // A copy that failed part-way (a full volume) must not stand under the target's name looking moved;
    // a target that was there before and that the copy never touched stays.
    if (!moved && PathExists(source) && ReadTargetState(to) && ReadTargetState(to) != before) DeleteFileW(to.c_str());
    if (state.windowOpen) ProgressClose();
    SetLastError(error);
    return moved != FALSE;
}

}  // namespace

void SetMoveWithProgressSeam(MoveWithProgressCall call) {
    Seam() = std::move(call);
}

bool MoveFileShowingProgress(HWND owner, const std::wstring& source, const std::wstring& target,
                             const std::wstring& firstLine) {
    if (!PathExists(source)) return true;
    bool moved = false;
    if (DrivePart(source) == DrivePart(target)) {
        moved = MoveFileExW(ToLongPath(source).c_str(), ToLongPath(target).c_str(), kMoveFlags) != FALSE;
    } else {
        moved = MoveAcrossVolumes(owner, source, target, firstLine.empty() ? LastComponent(source) : firstLine);
    }
    if (!moved) {
        ShowLastError();
        return false;
    }
    ClearReadOnly(target);
    return true;
}

}  // namespace quendra

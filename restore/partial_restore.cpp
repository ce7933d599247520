/*
 * Handles the temporary file that stands beside the restore file until the join is whole. Each
 * function takes the final restore path and derives the temporary name through PartialRestorePath,
 * so callers never pass that name themselves.
 */
#include "restore/partial_restore.h"

#include <windows.h>

#include "shared/error_text.h"
#include "shared/files.h"
#include "shared/path_text.h"
#include "shared/set_rules.h"

namespace quendra::restore {

namespace {

bool MoveReplacing(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(ToLongPath(from).c_str(), ToLongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

void RemoveLeftoverPartial(const std::wstring& restorePath) {
    DeleteFileW(ToLongPath(PartialRestorePath(restorePath)).c_str());
}

bool PutPartialInPlace(const std::wstring& restorePath) {
    const std::wstring partial = PartialRestorePath(restorePath);
    if (MoveReplacing(partial, restorePath)) return true;
    // Kept at once, since the attribute calls below can overwrite the thread's last error.
    DWORD error = GetLastError();
    const std::optional<DWORD> attributes = GetAttributes(restorePath, false);
    if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY)) {
        // A file whose only attribute is read-only leaves 0 here; NORMAL, the value for no
        // attributes, is set instead.
        const DWORD cleared = *attributes & ~FILE_ATTRIBUTE_READONLY;
        SetAttributes(restorePath, cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL, false);
        if (MoveReplacing(partial, restorePath)) return true;
        error = GetLastError();
    }
    SetLastError(error);
    ReportLastError(true);
    return false;
}

void DiscardPartial(const std::wstring& restorePath) {
    DeleteFileOrLater(PartialRestorePath(restorePath), false, true);
}

}  // namespace quendra::restore

/*
 * Clears a processed source out of the watched folder, into the recycle bin or the move folder. A
 * move first renames an older file out of the way, then makes a missing sub-folder, then moves the
 * source.
 */
#include "main/watch/after_processing.h"

#include "main/watch/file_move.h"
#include "main/watch/watch_dispatch.h"
#include "main/watch/watch_job.h"
#include "shared/files.h"

namespace quendra::watch {

namespace {

bool MoveIntoMoveFolder(const std::wstring& source, const std::wstring& moveFolder, const std::wstring& relName) {
    if (!IsFolder(moveFolder) && !CreateFolderPath(moveFolder)) return false;
    const std::wstring target = moveFolder + relName;
    bool outcome = true;
    if (PathExists(target)) {
        const std::wstring older = FreeNumberedName(moveFolder, relName, PathExists);
        outcome = MoveFileShowingProgress(nullptr, target, older);
    }
    // Also true after a successful rename, so the folder's result replaces outcome. After a failed
    // rename the target still stands, outcome stays false and the source is not moved.
    if (!PathExists(target)) outcome = CreateFolderPath(moveFolder + RelativeFolder(relName));
    return outcome && MoveFileShowingProgress(nullptr, source, target);
}

}  // namespace

bool AfterProcess(EndedAction action, const std::wstring& movePath, const std::wstring& watchRoot,
                  const std::wstring& relName) {
    const std::wstring source = watchRoot + relName;
    if (action == EndedAction::Delete) return DeleteToRecycleBin(source, true);
    return MoveIntoMoveFolder(source, MoveFolderFor(movePath, watchRoot), relName);
}

}  // namespace quendra::watch

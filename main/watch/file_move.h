// Moving a file: a rename on one volume, a copy shown in the progress window "ファイルの移動" across
// volumes. Moves from several threads take turns for the one progress window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace quendra {

// Success also when source does not exist (nothing to move). A failure, a cancelled copy included,
// shows the "Error Message" box and leaves the source in place. firstLine empty: the source's name.
bool MoveFileShowingProgress(HWND owner, const std::wstring& source, const std::wstring& target,
                             const std::wstring& firstLine = L"");

// Replaces the system's move-with-progress call, for tests that feed progress reports (the system
// under Wine reports none); an empty function restores the real one.
using MoveWithProgressCall = std::function<BOOL(const wchar_t* source, const wchar_t* target,
                                                LPPROGRESS_ROUTINE routine, void* data, DWORD flags)>;
void SetMoveWithProgressSeam(MoveWithProgressCall call);

}  // namespace quendra

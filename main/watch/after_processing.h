// What happens to a source after its split: the recycle bin, or the move folder (an older file of the
// same name there is renamed "001 name", "002 name", ... first).
#pragma once

#include <string>

namespace quendra::watch {

enum class EndedAction : int { Delete = 0, Move = 1 };

// The one reading of the Ended setting for what is shown, checked and done: 0 deletes, anything else
// (1, or a value written by hand) moves, the setting's default.
inline EndedAction EndedActionOf(int value) {
    return value == 0 ? EndedAction::Delete : EndedAction::Move;
}

// True when the source went where it had to go (also when it was gone already).
bool AfterProcess(EndedAction action, const std::wstring& movePath, const std::wstring& watchRoot,
                  const std::wstring& relName);

}  // namespace quendra::watch

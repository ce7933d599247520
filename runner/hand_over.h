// The password hand-over file "Quendra.pwd" that the main program leaves beside the runner.
#pragma once

#include <string>

namespace quendra::runner {

inline constexpr wchar_t kHandOverFileName[] = L"Quendra.pwd";

// The password of the hand-over file in runnerFolder (with its trailing backslash); empty when the
// file is missing or unreadable, the computer name is unavailable, or the file was protected under
// another key. The file is never changed.
std::wstring ReadPasswordHandOver(const std::wstring& runnerFolder);

}  // namespace quendra::runner

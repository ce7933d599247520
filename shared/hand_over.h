// The password hand-over file "Quendra.pwd": the main program writes it into its start folder
// for a run with encryption, the split runner started from that folder reads it.
#pragma once

#include <string>

namespace quendra {

inline constexpr wchar_t kHandOverFileName[] = L"Quendra.pwd";

// One line in the ANSI code page: the password protected for the current user, CR LF. Replaces
// an earlier file. False when it cannot be protected or written (then there is no hand-over).
bool WritePasswordHandOver(const std::wstring& folder, const std::wstring& password);

// The password of the hand-over file in folder (with its trailing backslash), in the current form
// or the older Camellia form; empty when the file is missing or unreadable or neither form opens.
// The file is never changed.
std::wstring ReadPasswordHandOver(const std::wstring& folder);

}  // namespace quendra

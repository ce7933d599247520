// The password at rest: the stored password of the main program's settings and the hand-over
// file read by the split runner. The current form is the system's per-user data protection,
// hex-encoded so the files stay text; the Camellia form keyed by the computer name is the form
// of older releases, still read.
#pragma once

#include <optional>
#include <string>

namespace quendra {

// The Camellia key text of the older form: the computer name cut to 16 characters, in the ANSI
// code page; none when the name cannot be read.
std::optional<std::string> ComputerKeyText();

// Upper-case hex of the password protected for the current user; empty when the system refuses.
std::wstring ProtectForUser(const std::wstring& password);

// The password of a text in either form: the user's protection first, then the older Camellia
// form. None when neither opens it (another user, another computer, damage).
std::optional<std::wstring> OpenProtectedPassword(const std::wstring& text);

}  // namespace quendra

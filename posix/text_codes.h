// Texts between the set's Windows world (UTF-16 inside, CP932 on disk) and this system's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendra::posix {

// Strict UTF-8 (no overlong forms, no surrogates); nullopt for anything else.
std::optional<std::wstring> WideFromUtf8(std::string_view bytes);
std::string Utf8FromWide(std::wstring_view text);

// A file name as it stands on disk: UTF-8 when it is valid UTF-8, otherwise CP932 (names written by
// Windows tools onto media that keep the bytes). nullopt when it is neither.
std::optional<std::wstring> DecodeFileName(std::string_view bytes);

// The text in a Windows code page ("CP932", "CP1252"), each character that it cannot hold as "?",
// as Windows' own conversion does: the key text a password had on the machine that made the set.
std::string EncodeCodePage(std::wstring_view text, const char* codePage);
// The same, but nullopt when a character has no place in the code page.
std::optional<std::string> EncodeCodePageExactly(std::wstring_view text, const char* codePage);

}  // namespace quendra::posix

// Conversions between UTF-16 and the byte encodings; the only place that knows code pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendra {

// UTF-16 to the thread's ANSI code page; nullopt when the conversion fails.
std::optional<std::string> WideToAnsi(std::wstring_view text);
// The thread's ANSI code page to UTF-16.
std::optional<std::wstring> AnsiToWide(std::string_view bytes);
// UTF-8 to UTF-16 to the ANSI code page.
std::optional<std::string> Utf8ToAnsi(std::string_view bytes);
std::optional<std::wstring> Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);

}  // namespace quendra

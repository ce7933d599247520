// The value texts of Quendra.ini that need more than a number: the version, the runner window
// position, the list column widths and the stored password's forms. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "main/settings/app_settings.h"

namespace quendra::app {

// "%d.%d.%d.%d"; numbers that cannot be read stay 0.
std::array<int32_t, 4> ParseVersionText(const std::wstring& text);

// "%d,%d"; none when the text does not start with two numbers.
std::optional<std::array<int32_t, 2>> ParsePositionText(const std::wstring& text);
std::wstring PositionText(int32_t left, int32_t top);

// Exactly four commas give the five widths; anything else gives none.
std::optional<std::array<int32_t, kListColumns>> ParseListColumnText(const std::wstring& text);
std::wstring ListColumnText(const std::array<int32_t, kListColumns>& widths);

// Whether an StrPwd value that no protection opened is a protected form after all (then the
// password is empty): the older form's whole blocks, or hex digits longer than any password.
bool LooksProtected(const std::wstring& value);

// Files before 1.5 kept a source folder in SrcFile.
bool NeedsSourceMigration(const std::array<int32_t, 4>& version);

}  // namespace quendra::app

// Numbers, sizes, times and command-line fields as text. Portable: no Windows service is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quendra {

// Unit selectors of SizeText.
inline constexpr int kSizeAuto = 0;
inline constexpr int kSizeBytes = 1;
inline constexpr int kSizeKB = 2;
inline constexpr int kSizeMB = 3;
inline constexpr int kSizeGB = 4;
inline constexpr int kSizeTB = 5;

// Space, ideographic space, carriage return, line feed and tab.
inline constexpr std::wstring_view kTrimChars = L" \u3000\r\n\t";

// 1234567 -> "1,234,567".
std::wstring GroupedNumber(int64_t value);
// Rounded half up to the given decimals, integer part grouped: (9.96, 1) -> "10.0".
std::wstring DecimalText(double value, int decimals);
// "999 B", "2 KB", "15.0 MB", "1.20 GB", ...; a fixed unit with kSizeBytes..kSizeTB,
// an empty text for an unknown selector.
std::wstring SizeText(int64_t size, int unit = kSizeAuto);

// Removes the given characters from both ends.
void TrimText(std::wstring& text, std::wstring_view chars = kTrimChars);
std::wstring TrimmedText(std::wstring_view text, std::wstring_view chars = kTrimChars);

// Splits a line into at most maxFields fields. A field may be enclosed in quotes (two quotes
// inside stand for one); the line is cut at its last line feed. An unclosed quote ends the split
// with the fields taken so far.
std::vector<std::wstring> SplitFields(std::wstring_view line, wchar_t separator = L' ', wchar_t quote = L'"',
                                      size_t maxFields = std::numeric_limits<size_t>::max());

// Leading blanks, an optional sign, then decimal digits up to the first other character;
// no digits give 0, values out of range are clamped.
int32_t ParseLeadingInt32(std::wstring_view text);
int64_t ParseLeadingInt64(std::wstring_view text);

// The text without carriage returns and line feeds (system error texts in rows and logs).
std::wstring RemoveLineBreaks(std::wstring text);

// "YYYY/MM/DD hh:mm:ss".
std::wstring TimeStampText(int year, int month, int day, int hour, int minute, int second);

}  // namespace quendra

/*
 * Parses and formats the ini values that hold several numbers, and judges two more things: whether
 * a password text is a protected form, and whether a version is old enough for its source to need
 * moving. The version and position parsers walk one position through the text with
 * StartsWithNumber, which checks, and NumberAt, which reads and advances; the column widths are
 * split at blanks instead.
 */
#include "main/settings/settings_values.h"

#include <algorithm>
#include <cwctype>

#include "shared/format.h"

namespace quendra::app {

namespace {

constexpr size_t kPasswordChars = 16;
constexpr size_t kOldFormDigits = 32;

// The number at the start of text from pos, and the position after its digits.
int32_t NumberAt(const std::wstring& text, size_t& pos) {
    // substr throws when pos lies past the end, hence the min.
    const int32_t value = ParseLeadingInt32(std::wstring_view(text).substr(std::min(pos, text.size())));
    while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) ++pos;
    while (pos < text.size() && std::iswdigit(text[pos])) ++pos;
    return value;
}

// Tells a written 0 from no number at all, which the value from NumberAt alone cannot show.
bool StartsWithNumber(const std::wstring& text, size_t pos) {
    while (pos < text.size() && text[pos] == L' ') ++pos;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) ++pos;
    return pos < text.size() && std::iswdigit(text[pos]);
}

}  // namespace

std::array<int32_t, 4> ParseVersionText(const std::wstring& text) {
    std::array<int32_t, 4> numbers{};
    size_t pos = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (!StartsWithNumber(text, pos)) break;
        numbers[i] = NumberAt(text, pos);
        // "1.5" ends here after two numbers, as {1, 5, 0, 0}.
        if (pos >= text.size() || text[pos] != L'.') break;
        ++pos;
    }
    return numbers;
}

std::optional<std::array<int32_t, 2>> ParsePositionText(const std::wstring& text) {
    size_t pos = 0;
    if (!StartsWithNumber(text, pos)) return std::nullopt;
    const int32_t left = NumberAt(text, pos);
    if (pos >= text.size() || text[pos] != L',') return std::nullopt;
    ++pos;
    if (!StartsWithNumber(text, pos)) return std::nullopt;
    // Text after the second number is ignored: "120,80 x" gives 120 and 80.
    return std::array<int32_t, 2>{left, NumberAt(text, pos)};
}

std::wstring PositionText(int32_t left, int32_t top) {
    return std::to_wstring(left) + L"," + std::to_wstring(top);
}

std::optional<std::array<int32_t, kListColumns>> ParseListColumnText(const std::wstring& text) {
    std::wstring blanks = text;
    size_t commas = 0;
    for (wchar_t& c : blanks) {
        if (c == L',') {
            c = L' ';
            ++commas;
        }
    }
    if (commas != kListColumns - 1) return std::nullopt;
    TrimText(blanks, L" ");
    std::array<int32_t, kListColumns> widths{};
    size_t pos = 0;
    for (int32_t& width : widths) {
        width = ParseLeadingInt32(std::wstring_view(blanks).substr(std::min(pos, blanks.size())));
        const size_t blank = blanks.find(L' ', pos);
        pos = blank == std::wstring::npos ? blanks.size() : blank + 1;
    }
    return widths;
}

std::wstring ListColumnText(const std::array<int32_t, kListColumns>& widths) {
    std::wstring text;
    for (int32_t width : widths) text += std::to_wstring(width) + L",";
    // Drops the comma after the last width, leaving the four that ParseListColumnText insists on.
    text.pop_back();
    return text;
}

bool LooksProtected(const std::wstring& value) {
    if (value.empty()) return false;
    // The length alone decides here, whatever the characters: 32 or 64 count as protected. Below,
    // 20 hex digits do too, but 16 may still be a typed password.
    if (value.size() % kOldFormDigits == 0) return true;
    const bool hex = std::all_of(value.begin(), value.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
    return hex && value.size() > kPasswordChars;
}

bool NeedsSourceMigration(const std::array<int32_t, 4>& version) {
    // 1.4 and an unreadable 0 need it; 1.5 and 2.0 do not.
    return version[0] == 0 || (version[0] == 1 && version[1] < 5);
}

}  // namespace quendra::app

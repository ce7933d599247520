/*
 * Converts between UTF-16 and byte encodings through the Windows conversion functions. Each
 * conversion calls the system twice, first for the size and then to fill a string of exactly that
 * size. UTF-8 reaches the ANSI code page by way of UTF-16.
 */
#include "shared/codepage.h"

#include <windows.h>

#include <climits>

namespace quendra {

namespace {

std::optional<std::string> ToBytes(UINT codePage, std::wstring_view text) {
    // The system functions treat a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(text.size());
    // The explicit length keeps a terminator out of the result and lets embedded zeros through.
    // With flags 0, characters the ANSI code page lacks are replaced rather than reported.
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string bytes(size, '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr) != size) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::wstring> ToWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    if (bytes.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring text(size, L'\0');
    if (MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), size) != size) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> WideToAnsi(std::wstring_view text) { return ToBytes(CP_ACP, text); }

std::optional<std::wstring> AnsiToWide(std::string_view bytes) { return ToWide(CP_ACP, bytes); }

std::optional<std::string> Utf8ToAnsi(std::string_view bytes) {
    const std::optional<std::wstring> text = Utf8ToWide(bytes);
    if (!text) return std::nullopt;
    return WideToAnsi(*text);
}

std::optional<std::wstring> Utf8ToWide(std::string_view bytes) { return ToWide(CP_UTF8, bytes); }

// A failed conversion also comes back as an empty string, so callers can't tell it from empty
// input.
std::string WideToUtf8(std::wstring_view text) { return ToBytes(CP_UTF8, text).value_or(std::string()); }

}  // namespace quendra

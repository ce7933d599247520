#include "shared/resource_text.h"

namespace quendra {

std::wstring ResourceText(HINSTANCE instance, UINT id) {
    // With no buffer size the system lends a pointer into the resource itself, which is not ended by a
    // null character: the length it returns is the whole string.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace quendra

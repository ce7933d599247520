// Turning a fuzzer's bytes into the inputs the parsers meet: wide command lines (UTF-16 units, as
// GetCommandLineW gives them), file bytes, and an input cut in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quendra::fuzz {

inline std::wstring WideUnits(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    return text;
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The part before the first byte 0xFF and the part after it (the whole input and nothing without).
inline std::pair<std::string_view, std::string_view> CutAtMarker(const uint8_t* data, size_t size) {
    const std::string_view all = Bytes(data, size);
    const size_t marker = all.find('\xff');
    if (marker == std::string_view::npos) return {all, {}};
    return {all.substr(0, marker), all.substr(marker + 1)};
}

}  // namespace quendra::fuzz

// The texts of the About box, from plain values so that they test anywhere.
#pragma once

#include <cstdint>
#include <string>

namespace quendra::app {

// "%s Version %s": the internal name and the file version.
std::wstring AboutVersionLine(const std::wstring& internalName, const std::wstring& versionText);

struct AboutSystem {
    std::wstring systemName;  // "Windows 7 Professional"
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::wstring servicePack;  // "(Service Pack 1)" or empty
    std::wstring userName;
    std::wstring computerName;
};

// The several lines of the system information, headings in half-width katakana.
std::wstring AboutSystemText(const AboutSystem& system);

// The tray icon's tip: "%s Ver %s" with the product name and the file version.
std::wstring TrayTipText(const std::wstring& productName, const std::wstring& versionText);

}  // namespace quendra::app

/*
 * Joins plain values into display strings and queries nothing itself.
 */
#include "main/frame/about_text.h"

namespace quendra::app {

std::wstring AboutVersionLine(const std::wstring& internalName, const std::wstring& versionText) {
    return internalName + L" Version " + versionText;
}

// Version 6.1.7601 with a service pack reads "6.1.7601 (Service Pack 1)"; with an empty one, the
// separating space stays at the line's end.
std::wstring AboutSystemText(const AboutSystem& s) {
    return L" ｼｽﾃﾑ情報\n   Microsoft " + s.systemName + L"\n   " + std::to_wstring(s.major) + L"." +
           std::to_wstring(s.minor) + L"." + std::to_wstring(s.build) + L" " + s.servicePack + L"\n ﾕｰｻﾞ情報\n   " +
           s.userName + L" (" + s.computerName + L")";
}

std::wstring TrayTipText(const std::wstring& productName, const std::wstring& versionText) {
    return productName + L" Ver " + versionText;
}

}  // namespace quendra::app

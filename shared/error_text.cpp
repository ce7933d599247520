#include "shared/error_text.h"

#include "shared/format.h"
#include "shared/handle.h"

namespace quendra {

namespace {

// The longest error text kept.
constexpr size_t kMaxErrorText = 4095;

thread_local DWORD tKeptCode = 0;
thread_local std::wstring tKeptText;

std::wstring CodeText(DWORD code) { return std::to_wstring(static_cast<int>(code)); }

std::wstring NoTextLine(DWORD code) { return L"[Error:" + CodeText(code) + L"] エラーメッセージ取得失敗"; }

// Keeps the code and, unless it is to be ignored, the system's text for it. True when there is
// something to report.
bool Keep(DWORD code, DWORD ignoredCode) {
    tKeptCode = code;
    tKeptText.clear();
    if (code == 0 || code == ignoredCode) return false;
    tKeptText = SystemErrorText(code);
    if (tKeptText.size() > kMaxErrorText) tKeptText.resize(kMaxErrorText);
    return true;
}

}  // namespace

std::wstring SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const LocalMemory owner(text);
    if (length == 0 || !text) return {};
    return std::wstring(text, length);
}

std::wstring SystemErrorLine(DWORD code) {
    const std::wstring text = SystemErrorText(code);
    return text.empty() ? NoTextLine(code) : RemoveLineBreaks(text);
}

DWORD ShowLastError(DWORD ignoredCode) {
    const DWORD code = GetLastError();  // before anything else can overwrite it
    if (!Keep(code, ignoredCode)) return code;
    const std::wstring message =
        tKeptText.empty() ? NoTextLine(code) : L"[Error:" + CodeText(code) + L"] " + tKeptText;
    MessageBoxW(nullptr, message.c_str(), L"Error Message", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    SetLastError(code);  // callers may still look at it after the report
    return code;
}

DWORD LastErrorText(std::wstring* text, DWORD ignoredCode) {
    const DWORD code = GetLastError();
    Keep(code, ignoredCode);
    if (text) *text = tKeptText;
    SetLastError(code);
    return code;
}

DWORD ReportLastError(bool report, DWORD ignoredCode) {
    return report ? ShowLastError(ignoredCode) : LastErrorText(nullptr, ignoredCode);
}

DWORD KeptErrorCode() { return tKeptCode; }

std::wstring KeptErrorText() { return tKeptText; }

}  // namespace quendra

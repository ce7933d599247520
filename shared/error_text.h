// System errors, reported one way in all three programs: the calling thread's last error is
// kept with its text, and shown in the "Error Message" box where a caller asks for it.
#pragma once

#include <windows.h>

#include <string>

namespace quendra {

// Reads GetLastError() at once and keeps it (per thread). Silent when it is 0 or ignoredCode;
// otherwise shows the system-modal box "[Error:%d] %s". Returns the code.
DWORD ShowLastError(DWORD ignoredCode = 0);
// The same without the box; the text (as the system gives it) goes to *text when given.
DWORD LastErrorText(std::wstring* text = nullptr, DWORD ignoredCode = 0);
// The report flag of the file operations: the box when report is set, the text only otherwise.
DWORD ReportLastError(bool report, DWORD ignoredCode = 0);

// What the calling thread's last reporting call kept.
DWORD KeptErrorCode();
std::wstring KeptErrorText();

// The system's message for a code (with its line end), or empty when it has none.
std::wstring SystemErrorText(DWORD code);
// The message for a code with carriage returns and line feeds removed, for rows and logs;
// "[Error:%d] エラーメッセージ取得失敗" when the system has no text.
std::wstring SystemErrorLine(DWORD code);

}  // namespace quendra

/*
 * Checks how the error helpers turn the calling thread's last Win32 error code into text and keep
 * both for later. The tests of the reporting functions plant a code with SetLastError, call the
 * function, and compare its result with the kept code and the system's own text. The code is
 * planted right before the call, because other API calls may change it.
 */
#include "shared/error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quendra {
namespace {

TEST(ErrorTextTest, KeepsCodeAndSystemText) {
    std::wstring text;
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LastErrorText(&text), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(KeptErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(KeptErrorText(), text);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the report leaves the code in place";

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReportLastError(false), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(KeptErrorCode(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(KeptErrorText(), SystemErrorText(ERROR_ACCESS_DENIED));
}

TEST(ErrorTextTest, IgnoredAndZeroCodesAreSilent) {
    // With the report flag set, a box here would stop the test run: silence is the check.
    for (const DWORD code : {static_cast<DWORD>(ERROR_ALREADY_EXISTS), static_cast<DWORD>(0)}) {
        // Starts filled so that the last check proves the text is cleared, not just left alone.
        std::wstring text = L"stale";
        SetLastError(code);
        EXPECT_EQ(ReportLastError(true, ERROR_ALREADY_EXISTS), code);
        EXPECT_EQ(KeptErrorCode(), code);
        // Planted anew because the calls and checks before it may have changed the thread's last
        // error.
        SetLastError(code);
        EXPECT_EQ(ShowLastError(ERROR_ALREADY_EXISTS), code);
        SetLastError(code);
        EXPECT_EQ(LastErrorText(&text, ERROR_ALREADY_EXISTS), code);
        EXPECT_EQ(text, L"");
    }
}

TEST(ErrorTextTest, SystemErrorLineHasNoLineBreaks) {
    const std::wstring line = SystemErrorLine(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_of(L"\r\n"), std::wstring::npos);
    EXPECT_NE(SystemErrorText(ERROR_ACCESS_DENIED).find(L'\n'), std::wstring::npos)
        << "the system's own text keeps its line end";

    // A code the system table does not know.
    EXPECT_EQ(SystemErrorText(0x2FFFFFFF), L"");
    // The fallback shows the code in decimal: 0x2FFFFFFF is 805306367.
    EXPECT_EQ(SystemErrorLine(0x2FFFFFFF), L"[Error:805306367] エラーメッセージ取得失敗");
}

TEST(ErrorTextTest, KeptErrorIsPerThread) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    LastErrorText();
    DWORD workerCode = 0;
    std::wstring workerText;
    std::thread worker([&] {
        workerCode = KeptErrorCode();  // nothing kept yet on this thread
        SetLastError(ERROR_ACCESS_DENIED);
        LastErrorText();
        workerText = KeptErrorText();
    });
    // The worker writes both locals by reference and without a lock, so they may only be read
    // after the join.
    worker.join();
    EXPECT_EQ(workerCode, 0u);
    EXPECT_EQ(workerText, SystemErrorText(ERROR_ACCESS_DENIED));
    // The worker has kept another code by now; a store shared by both threads would answer
    // ERROR_ACCESS_DENIED here.
    EXPECT_EQ(KeptErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(KeptErrorText(), SystemErrorText(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace quendra

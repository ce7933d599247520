// Helpers for tests that run the real programs: temporary folders, child processes, file bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendra::test {

// A fresh folder below the temporary folder, with a Japanese name; removed with its contents.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& hint = L"テスト");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing backslash.
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

void RemoveTree(const std::wstring& path);

// The folder that holds the built programs (build/bin/), with a trailing backslash.
std::wstring ProgramFolder();
// <build>\tests\: the test builds of QuendraRun.exe and QuendraJoint.exe, the only ones that read
// the test switches (shared/test_switches.h).
std::wstring TestBuildFolder();

// A started child process; the destructor waits for it (and kills it after a time-out).
class ChildProcess {
public:
    ChildProcess(const std::wstring& program, const std::wstring& arguments, const std::wstring& currentFolder = L"");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD ProcessId() const { return processId_; }
    DWORD ThreadId() const { return threadId_; }
    HANDLE Handle() const { return process_; }
    // Waits for the end; returns the full exit code, or STILL_ACTIVE after the time-out.
    DWORD Wait(DWORD timeoutMs = 120000);
    bool Running() const;
    void Kill();

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    DWORD threadId_ = 0;
};

// Starts a program with arguments (the program path is quoted in front of them) and waits.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& currentFolder = L"",
                 DWORD timeoutMs = 120000);

// Quotes an argument for a command line.
std::wstring Quote(const std::wstring& text);

std::vector<std::uint8_t> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
// Deterministic, non-repeating test data.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed = 1);
bool FileExists(const std::wstring& path);
std::int64_t SizeOfFile(const std::wstring& path);
// A text file in the ANSI code page, as UTF-16.
std::wstring ReadAnsiText(const std::wstring& path);
std::vector<std::wstring> SplitLines(const std::wstring& text);    // at CR LF, no empty last line
std::vector<std::wstring> ListFolder(const std::wstring& folder);  // names, sorted

// A Linux path (UTF-8) as Wine shows it: below drive Z:, the Linux root. For folders of the source
// tree that the build names, such as test data kept in the tree.
std::wstring WinePath(const std::string& unixPath);

// A drive letter without a volume behind it ("Q:"), the highest free one from D:; empty when every
// letter is taken. No device opens there, whatever disks the host has.
std::wstring AbsentDrive();

// Sets an environment variable of this process (a test hook the programs it starts inherit) for one
// scope, and puts the earlier value back however the scope ends, a failed assertion included.
// A size as the programs write it ("999 B", "2 KB", "15.0 MB", "1.20 GB"), worked out here in whole
// numbers, apart from the programs' own formatting, so that a test checks that formatting against it.
std::wstring SizeTextByHand(std::uint64_t bytes);
// The free and the total bytes of the volume of a folder, as the system answers.
std::pair<std::uint64_t, std::uint64_t> FreeAndTotalBytes(const std::wstring& folder);

// A key pressed and let go in the queue of the window's thread, at its focus control (else at the
// window), as the keyboard puts it there (F1 as the help key message the system makes of it); unlike
// a key through the display (SendInput), no other window that has the focus meanwhile can take it.
void PostKeyPress(HWND window, WORD key);

// The value of an environment variable; empty when it is not set.
std::wstring Environment(const std::wstring& name);

// An environment variable set (or, with no value, removed) for the object's life; the earlier state
// comes back after it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::wstring& name, const std::optional<std::wstring>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring name_;
    std::wstring earlier_;
    bool wasSet_ = false;
};

// Polls a condition every 10 ms until it holds or the time runs out; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = 30000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
    return true;
}

// Finds a visible top-level window of a process, by its class ("#32770" for dialogs) or any when empty.
HWND FindProcessWindow(DWORD processId, const std::wstring& className = L"#32770", DWORD timeoutMs = 20000);
std::wstring WindowText(HWND window);
// Whether any child of a window carries exactly this text (the system's browsers put their titles into statics).
bool HasChildText(HWND window, const std::wstring& text);

}  // namespace quendra::test

namespace quendra::test {

// A dark high-contrast colour scheme (black window and button faces, white texts) for the whole
// session for one scope; the earlier colours come back however the scope ends. Programs started
// meanwhile draw with it. Tests that look at colours take the display in turns.
class ScopedDarkScheme {
public:
    ScopedDarkScheme();
    ~ScopedDarkScheme();
    ScopedDarkScheme(const ScopedDarkScheme&) = delete;
    ScopedDarkScheme& operator=(const ScopedDarkScheme&) = delete;

private:
    std::vector<int> elements_;
    std::vector<COLORREF> earlier_;
};

// What a window of any process shows on the screen: the brightness (0 to 255) of each pixel of its
// client area, row by row; empty when it cannot be read.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> brightness;
    std::uint8_t At(int x, int y) const { return brightness[static_cast<size_t>(y) * width + x]; }
    // Pixels of the rectangle darker than 80, and lighter than 175.
    int DarkIn(const RECT& area) const;
    int LightIn(const RECT& area) const;
};
ScreenImage CaptureClientArea(HWND window);
// Captures the window until what it shows passes the check (it may still be painting); false when it
// never did in the time.
bool ShowsEventually(HWND window, const std::function<bool(const ScreenImage&)>& check, DWORD timeoutMs = 10000);

}  // namespace quendra::test

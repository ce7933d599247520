/*
 * Sets up a private folder with a runner copy for each test, starts the program, drives its
 * windows and reads back what it wrote. RunnerFolder prepares the folder, and RunSplit starts the
 * copy inside it. The window helpers poll by process id, so one test can answer boxes while the
 * runner is alive. ReadLog, ExpectedChecksum, DecryptPiece and HasOldTimes then judge the output
 * independently of the runner. The host helpers use path functions that Wine exports, and the
 * folder-link helpers fall back on them when the Windows calls fail.
 */
#include "runner/tests/runner_harness.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstring>

#include "shared/codepage.h"
#include "shared/split_set.h"

namespace quendra::runner::test {

using namespace quendra::test;

// A failed copy throws, so no test goes on without a runner. Without the restore tool, tool_ stays
// empty and no QuendraJoint.exe is written; otherwise tool_ keeps the exact bytes on disk for
// later comparison.
RunnerFolder::RunnerFolder(bool withRestoreTool, RunnerBuild build) {
    const std::wstring program = (build == RunnerBuild::Test ? TestBuildFolder() : ProgramFolder()) + L"QuendraRun.exe";
    if (!CopyFileW(program.c_str(), Program().c_str(), FALSE)) throw std::runtime_error("cannot copy the runner");
    if (withRestoreTool) {
        tool_ = PatternBytes(7000, 42);
        WriteBytes(folder_ / L"QuendraJoint.exe", tool_);
    }
}

void RunnerFolder::SetRestoreTool(std::vector<std::uint8_t> bytes) {
    tool_ = std::move(bytes);
    WriteBytes(folder_ / L"QuendraJoint.exe", tool_);
}

std::string RunnerFolder::ComputerKeyText() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    GetComputerNameW(name, &length);
    // The cut to 16 counts wide characters and comes before the conversion, so the ANSI text can
    // be longer than 16 bytes. A name that cannot be converted gives an empty key text.
    return WideToAnsi(std::wstring(name, length).substr(0, 16)).value_or(std::string());
}

void RunnerFolder::WriteHandOver(const std::wstring& password, const std::string& keyText) const {
    const std::wstring text = ProtectPassword(password, keyText) + L"\r\n";
    // Each wide character is narrowed to one byte, which keeps the text intact only while its
    // characters are below 256.
    WriteBytes(folder_ / L"Quendra.pwd", std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::wstring SplitArguments(const std::wstring& options, const std::wstring& destination,
                            const std::wstring& source) {
    return options + L" " + Quote(destination) + L" " + Quote(source);
}

DWORD RunSplit(const RunnerFolder& runner, const std::wstring& arguments) {
    return RunProgram(runner.Program(), arguments, runner.Path());
}

// A line that opens with a quote and holds the "," separator starts a new row; another line
// continues the content of the row before it. Lines ahead of the first row are dropped.
LogRows ReadLog(const std::wstring& path) {
    LogRows rows;
    for (const std::wstring& line : SplitLines(ReadAnsiText(path))) {
        if (!line.empty() && line.front() == L'"') {
            const size_t middle = line.find(L"\",\"");
            if (middle != std::wstring::npos && line.back() == L'"') {
                // For "Item","abc" the separator is at 5 and the size is 12: the item is 4
                // characters from 1, the content 12 - 5 - 4 = 3 characters from 8.
                rows.emplace_back(line.substr(1, middle - 1), line.substr(middle + 3, line.size() - middle - 4));
                continue;
            }
            if (middle != std::wstring::npos) {  // the first line of a content with a line break
                rows.emplace_back(line.substr(1, middle - 1), line.substr(middle + 3));
                continue;
            }
        }
        if (!rows.empty()) {
            std::wstring rest = line;
            // The closing quote stands on the last line of a broken content, so it is taken off
            // here and not in the row's first line.
            if (!rest.empty() && rest.back() == L'"') rest.pop_back();
            rows.back().second += L"\n" + rest;
        }
    }
    return rows;
}

std::vector<std::wstring> Items(const LogRows& rows) {
    std::vector<std::wstring> items;
    for (const auto& row : rows) items.push_back(row.first);
    return items;
}

std::wstring Content(const LogRows& rows, const std::wstring& item) {
    for (const auto& row : rows) {
        if (row.first == item) return row.second;
    }
    // A marker instead of an empty text, so a missing item can be told from one with empty
    // content.
    return L"(none)";
}

// Whole groups of four bytes are XORed as little-endian words, while the one to three bytes left
// over are gathered big-endian. Bytes 01 02 03 04 05 06 give 0x04030201 ^ 0x0506 = 0x04030707; no
// bytes give 0.
std::uint32_t ExpectedChecksum(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t value = 0;
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        // The top byte is widened to unsigned first, as shifting it by 24 as an int could reach
        // the sign bit.
        value ^= bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (std::uint32_t(bytes[i + 3]) << 24);
    }
    std::uint32_t tail = 0;
    for (; i < bytes.size(); ++i) tail = (tail << 8) | bytes[i];
    return value ^ tail;
}

// Works on its own copy and returns it at the same size. chunkBytes must be above zero, or the
// loop would not advance. With 2500 bytes and chunks of 1000 the calls get 1000, 1000 and 500
// bytes, all with the same keys and the same alternation variable.
std::vector<std::uint8_t> DecryptPiece(std::vector<std::uint8_t> stored, CipherKind kind, const std::string& keyText,
                                       std::int32_t chunkBytes) {
    SplitDataKeys keys;
    CamelliaRelease();
    BlowfishRelease();
    CamelliaSetKey(keys.camellia, keyText, 256);
    BlowfishSetKey(keys.blowfish, keyText);
    int alternation = 0;
    for (size_t at = 0; at < stored.size(); at += static_cast<size_t>(chunkBytes)) {
        const auto n = static_cast<std::int32_t>(std::min<size_t>(chunkBytes, stored.size() - at));
        DecryptBuffer(stored.data() + at, n, kind, keys, alternation);
    }
    CamelliaRelease();
    BlowfishRelease();
    return stored;
}

namespace {
struct TitleSearch {
    DWORD processId;
    // Null leaves the title unchecked.
    const std::wstring* title;
    // Zero leaves the controls unchecked.
    int childId;
    HWND found;
};

// Returning TRUE moves on to the next window and FALSE ends the enumeration, so the first window
// that passes all the filters is kept.
BOOL CALLBACK MatchTitled(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    if (search->title != nullptr && WindowText(window) != *search->title) return TRUE;
    if (search->childId != 0 && GetDlgItem(window, search->childId) == nullptr) return TRUE;
    search->found = window;
    return FALSE;
}

// Looks at least once, even with a timeout of zero, then again about every 20 ms until the
// deadline. The result of EnumWindows is no guide, since stopping early on a match also makes it
// return FALSE; found decides.
HWND Search(DWORD processId, const std::wstring* title, int childId, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        TitleSearch search{processId, title, childId, nullptr};
        EnumWindows(MatchTitled, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return nullptr;
}
}  // namespace

HWND FindTitledWindow(DWORD processId, const std::wstring& title, DWORD timeoutMs) {
    return Search(processId, &title, 0, timeoutMs);
}

HWND FindWindowWithControl(DWORD processId, int controlId, DWORD timeoutMs) {
    return Search(processId, nullptr, controlId, timeoutMs);
}

HWND FindProgressDialog(DWORD processId, DWORD timeoutMs) {
    return FindWindowWithControl(processId, kPauseButton, timeoutMs);
}

void ClickButton(HWND dialog, int buttonId) {
    HWND button = GetDlgItem(dialog, buttonId);
    // Posted, not sent: the test would otherwise wait until the other process had handled the
    // click, including any box that the click opens.
    if (button != nullptr) PostMessageW(button, BM_CLICK, 0, 0);
}

std::wstring AnswerMessageBox(DWORD processId, int buttonId, const std::wstring& title) {
    HWND box = FindTitledWindow(processId, title);
    if (box == nullptr) return L"(no message box)";
    // The text must be read before the click, which destroys the box.
    const std::wstring text = WindowText(GetDlgItem(box, 0xFFFF));
    ClickButton(box, buttonId);
    // The box is gone before the next question can be looked for.
    for (int i = 0; i < 250 && IsWindow(box); ++i) Sleep(20);
    return text;
}

std::string HostPath(const std::wstring& windowsPath) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function; on Windows itself the lookup fails and the path
    // is empty.
    if (unixName == nullptr) return {};
    char* name = unixName(windowsPath.c_str());
    if (name == nullptr) return {};
    std::string path = name;
    // The name lies in a process-heap block that the caller must free, hence the copy into path
    // first.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunHostShell(const std::string& command) {
    using DosName = wchar_t*(CDECL*)(const char*);
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (dosName == nullptr) return -1;
    wchar_t* shell = dosName("/bin/sh");
    if (shell == nullptr) return -1;
    std::wstring commandLine = Quote(shell);
    HeapFree(GetProcessHeap(), 0, shell);
    // Wine gives no handle that waits for a host process: the command leaves its exit code in a file.
    TempFolder folder(L"host");
    const std::wstring done = folder / L"done";
    const std::string donePath = HostPath(done);
    // The code is written under another name and then renamed, so the wait below cannot find the
    // file before its content is there. A command that ends the shell itself would skip this step
    // and run into the timeout.
    const std::string script = command + "; echo $? > " + ShellQuote(donePath + ".part") + " && mv " +
                               ShellQuote(donePath + ".part") + " " + ShellQuote(donePath);
    commandLine += L" -c " + Quote(Utf8ToWide(script).value_or(std::wstring()));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return -1;
    }
    for (HANDLE handle : {info.hThread, info.hProcess}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    // Waits for up to about 60 seconds; a command still running then counts as -1, though it is
    // not stopped.
    for (int i = 0; i < 3000 && !FileExists(done); ++i) Sleep(20);
    if (!FileExists(done)) return -1;
    const std::vector<std::uint8_t> code = ReadBytes(done);
    return std::atoi(std::string(code.begin(), code.end()).c_str());
}

namespace {
bool IsFolderLink(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A plain folder has only the directory attribute, so both bits must be set.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & link) == link;
}

// Turns a new, empty folder into a mount point. If the name is already taken, it fails at once and
// leaves what is there alone. The target must be an absolute path without a closing backslash.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // Backup semantics are required to open a folder at all, and the reparse flag opens the link
    // itself instead of following it.
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
        // The mount-point layout: tag, data length, reserved; then the substitute name (\??\ form)
        // and the print name, each with its terminating zero, behind their offsets and lengths.
        const std::wstring substitute = L"\\??\\" + target, print = target;
        const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
        const auto printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
        // For the target C:\t the names take 16 and 8 bytes: 8 + 16 + 2 + 8 + 2 = 36 data bytes
        // and a request of 44. The fields are then 0, 16, 18, 8, and the names start at bytes 16
        // and 34.
        const WORD dataBytes = static_cast<WORD>(8 + substituteBytes + 2 + printBytes + 2);
        // The zero fill supplies the reserved word and both terminators, which are not written
        // below.
        std::vector<std::uint8_t> request(8 + dataBytes, 0);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        const WORD fields[] = {0, substituteBytes, static_cast<WORD>(substituteBytes + 2), printBytes};
        std::memcpy(request.data(), &tag, 4);
        std::memcpy(request.data() + 4, &dataBytes, 2);
        std::memcpy(request.data() + 8, fields, sizeof(fields));
        std::memcpy(request.data() + 16, substitute.data(), substituteBytes);
        std::memcpy(request.data() + 16 + substituteBytes + 2, print.data(), printBytes);
        DWORD returned = 0;
        made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, request.data(), static_cast<DWORD>(request.size()),
                               nullptr, 0, &returned, nullptr) != FALSE;
        CloseHandle(folder);
    }
    // Clears the folder made above, so that the next way of linking finds the name free.
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
}
}  // namespace

// Each way counts only when the result also shows up as a folder link, whatever the call reported.
// The target must not be empty, as its last character is read.
std::wstring MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    const std::wstring bareTarget = target.back() == L'\\' ? target.substr(0, target.size() - 1) : target;
    if (MakeJunction(link, bareTarget) && IsFolderLink(link)) return L"junction";
    if (CreateSymbolicLinkW(link.c_str(), bareTarget.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsFolderLink(link)) {
        return L"symbolic link";
    }
    const int linked = RunHostShell("ln -s " + ShellQuote(HostPath(bareTarget)) + " " + ShellQuote(HostPath(link)));
    return linked == 0 && IsFolderLink(link) ? L"host symbolic link" : L"";
}

void RemoveFolderLink(const std::wstring& link) {
    if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // A folder link goes with RemoveDirectoryW, which removes the link and not its target;
    // DeleteFileW covers a link treated as a file. The host's rm, without -r, is the last resort.
    if (RemoveDirectoryW(link.c_str()) || DeleteFileW(link.c_str())) return;
    RunHostShell("rm -f " + ShellQuote(HostPath(link)));
}

namespace {
// The same year gives the same value every time, so times set by SetOldTimes can be compared for
// exact equality.
FILETIME TimeOf(WORD year) {
    SYSTEMTIME system{};
    system.wYear = year;
    system.wMonth = 3;
    system.wDay = 4;
    system.wHour = 5;
    FILETIME time{};
    SystemTimeToFileTime(&system, &time);
    return time;
}
}  // namespace

void SetOldTimes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // On failure this leaves only this function; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME created = TimeOf(2001), accessed = TimeOf(2003), written = TimeOf(2002);
    SetFileTime(file, &created, &accessed, &written);
    CloseHandle(file);
}

::testing::AssertionResult HasOldTimes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return ::testing::AssertionFailure() << "no attributes";
    }
    // The years must match those in SetOldTimes. The creation time set there is not compared.
    const FILETIME accessed = TimeOf(2003), written = TimeOf(2002);
    if (CompareFileTime(&data.ftLastWriteTime, &written) != 0) return ::testing::AssertionFailure() << "write time";
    if (CompareFileTime(&data.ftLastAccessTime, &accessed) != 0) return ::testing::AssertionFailure() << "access time";
    return ::testing::AssertionSuccess();
}

}  // namespace quendra::runner::test

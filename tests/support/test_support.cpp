/*
 * Supports tests that run real programs and look at their results: scratch folders, child
 * processes, file contents, expected values, window lookup and screen capture. RunProgram builds
 * on ChildProcess, whose destructor sees to the end of the process, and the scoped classes save a
 * state when made and put it back when destroyed. Screen checks go from CaptureClientArea into a
 * ScreenImage, which ShowsEventually passes to the caller's check until it holds or time runs out.
 * Opening a file or making a folder throws on failure, while process and window helpers answer
 * with a value that the caller must test.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "shared/handle.h"

namespace quendra::test {

namespace {

std::wstring TempRoot() {
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    std::wstring root(buffer, n);
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    return root;
}

}  // namespace

TempFolder::TempFolder(const std::wstring& hint) {
    // Shared by all objects of this process, and atomic so that threads draw different numbers.
    // The process id in the name keeps test processes that run at once apart: with the hint "a",
    // process 812 makes a_812_0_分割 first.
    static std::atomic<unsigned> counter{0};
    const std::wstring root = TempRoot();
    for (;;) {
        std::wstring candidate = root + hint + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                 std::to_wstring(counter++) + L"_分割";
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate + L"\\";
            return;
        }
        // A name that is already taken, perhaps left by an earlier process with the same id, just
        // moves on to the next number. Other errors would come back for every name, so they end
        // the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
    }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

// Works depth first, because RemoveDirectoryW takes only empty folders. Results are not checked:
// an entry that is still in use stays behind without a report, and so do the folders above it.
void RemoveTree(const std::wstring& path) {
    std::wstring folder = path;
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = folder + L"\\" + name;
            // Read-only entries refuse deletion, so the attributes are cleared first. The test
            // below still sees the directory bit, since it uses the attributes from the listing.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search handle has to be closed before the folder is removed, as an open one keeps
        // the folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring ProgramFolder() {
    wchar_t buffer[4096] = {};
    GetModuleFileNameW(nullptr, buffer, 4096);
    std::wstring path = buffer;
    // The tests live in <build>\tests, the programs in <build>\bin.
    path.resize(path.rfind(L'\\'));
    path.resize(path.rfind(L'\\') + 1);
    return path + L"bin\\";
}

// The result keeps the step back, as in C:\b\bin\..\tests\, so it does not compare equal to the
// plain spelling of the same folder.
std::wstring TestBuildFolder() { return ProgramFolder() + L"..\\tests\\"; }

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// A failed start does not throw: process_ stays null and Started() reports it. At most three
// attempts are made, 250 ms apart.
ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& arguments,
                           const std::wstring& currentFolder) {
    std::wstring commandLine = Quote(program);
    if (!arguments.empty()) commandLine += L" " + arguments;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // Under a loaded Wine a new process now and then dies while it is being set up, and the start
    // fails; that is the host's fault, not the program's, so a program that is there is tried again.
    for (int attempt = 1;; ++attempt) {
        std::vector<wchar_t> line = buffer;  // CreateProcessW may write into the command line
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info)) {
            process_ = info.hProcess;
            processId_ = info.dwProcessId;
            threadId_ = info.dwThreadId;
            // Closing this handle does not end the thread; later calls need only its id.
            CloseHandle(info.hThread);
            return;
        }
        // Taken at once, because GetFileAttributesW below may overwrite the last error.
        const DWORD error = GetLastError();
        if (attempt == 3 || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        std::fprintf(stderr, "[ start   ] %ls failed to start (error %lu), attempt %d\n", program.c_str(),
                     static_cast<unsigned long>(error), attempt);
        Sleep(250);
    }
}

// May block for up to 60 seconds while the program ends by itself; after Kill the wait normally
// returns at once.
ChildProcess::~ChildProcess() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 255);
    CloseHandle(process_);
}

// A process that never started gives 0xFFFFFFFF. STILL_ACTIVE is the number 259, so a program
// under test must not use that as its own exit code.
DWORD ChildProcess::Wait(DWORD timeoutMs) {
    if (process_ == nullptr) return static_cast<DWORD>(-1);
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

bool ChildProcess::Running() const {
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
    if (process_ != nullptr) {
        TerminateProcess(process_, 255);
        // TerminateProcess returns before the process is gone. Waiting lets the system close its
        // files first, so that the caller can delete or reopen them.
        WaitForSingleObject(process_, 10000);
    }
}

DWORD RunProgram(const std::wstring& program, const std::wstring& arguments, const std::wstring& currentFolder,
                 DWORD timeoutMs) {
    ChildProcess child(program, arguments, currentFolder);
    if (!child.Started()) return static_cast<DWORD>(-1);
    DWORD code = child.Wait(timeoutMs);
    // The code stays STILL_ACTIVE after the kill, so the caller sees a time-out and not 255.
    // Without the kill, the destructor would wait another 60 seconds.
    if (code == STILL_ACTIVE) child.Kill();
    return code;
}

std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    // Sharing for writing lets a file be read while a running program still has it open for
    // output.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a file to read");
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // ReadFile counts in a DWORD, so large files go in pieces of at most 16 MiB.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 24));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0) break;
        done += got;
    }
    CloseHandle(file);
    // Keeps only what was really read, for instance when the file shrank after its size was taken.
    bytes.resize(done);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    // Replaces an existing file, and shares with nobody while writing, so it throws when another
    // handle is open on the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 24));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr)) break;
        done += put;
    }
    CloseHandle(file);
}

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // The same seed gives the same bytes, and a shorter result is the beginning of a longer one.
    // Multiplying spreads neighbouring seeds apart, and the added constant starts seed 0 at 12345,
    // since the shifts below would never leave a state of zero.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// True for folders as well as files.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns -1 when the path cannot be queried, which keeps a missing file apart from an empty one.
std::int64_t SizeOfFile(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring ReadAnsiText(const std::wstring& path) {
    auto bytes = ReadBytes(path);
    // MultiByteToWideChar rejects a length of 0, so an empty file is answered here. For the rest,
    // the first call counts the characters and the second fills them in.
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                        text.data(), n);
    return text;
}

// Empty lines in the middle are kept: "a", CR LF, CR LF, "b" gives "a", "" and "b". A lone LF does
// not split a line.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Lists files and subfolders alike, without their path. A folder that cannot be listed gives the
// same empty result as an empty one; sorting makes the order independent of the file system.
std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Expects an absolute path, since the drive is simply put in front: /home/a becomes Z:\home\a.
std::wstring WinePath(const std::string& unixPath) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, unixPath.data(), static_cast<int>(unixPath.size()), nullptr, 0);
    std::wstring path(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unixPath.data(), static_cast<int>(unixPath.size()), path.data(), n);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return L"Z:" + path;
}

std::wstring AbsentDrive() {
    const DWORD drives = GetLogicalDrives();
    // Bit 0 stands for A:, so bits 25 down to 3 are Z: down to D:.
    for (int letter = 25; letter >= 3; --letter) {
        if (!(drives & (1u << letter))) return std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":";
    }
    return {};
}

std::wstring SizeTextByHand(std::uint64_t bytes) {
    auto grouped = [](std::uint64_t n) {
        std::wstring digits = std::to_wstring(n);
        // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4,
        // then at 1, and becomes 1,234,567.
        for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<std::size_t>(at), L",");
        return digits;
    };
    // Each unit is taken from the whole number of the one below; a value of 10 or 100 of its unit
    // drops a decimal; rounded half up.
    auto inUnit = [&grouped](std::uint64_t whole, const wchar_t* suffix) {
        // The whole number counts the unit below, so 10 * 1024 means a value of 10 in the unit
        // being written.
        const int decimals = whole >= 100 * 1024 ? 0 : whole >= 10 * 1024 ? 1 : 2;
        std::uint64_t scale = 1;
        for (int i = 0; i < decimals; ++i) scale *= 10;
        // Adding half the divisor rounds half up without floating point. For 1536 KB, (1536 * 100
        // * 2 + 1024) / 2048 is 150, written as 1.50 MB.
        const std::uint64_t scaled = (whole * scale * 2 + 1024) / 2048;
        std::wstring text = grouped(scaled / scale);
        if (decimals > 0) {
            std::wstring fraction = std::to_wstring(scaled % scale);
            // Leading zeros of the fraction are put back: a scaled value of 105 has the remainder
            // 5 and must read 1.05, not 1.5.
            text += L"." + std::wstring(static_cast<std::size_t>(decimals) - fraction.size(), L'0') + fraction;
        }
        return text + suffix;
    };
    const std::uint64_t kb = bytes / 1024, mb = kb / 1024, gb = mb / 1024;
    // TB and GB begin at 1000 of the unit below, but MB only at 1024 KB. So 1000 MB reads 0.98 GB,
    // while 1023 KB stays 1,023 KB.
    if (gb >= 1000) return inUnit(gb, L" TB");
    if (mb >= 1000) return inUnit(mb, L" GB");
    if (kb >= 1024) return inUnit(kb, L" MB");
    if (bytes >= 1024) return grouped((bytes * 2 + 1024) / 2048) + L" KB";
    return grouped(bytes) + L" B";
}

// The first number is what the calling user may use, which a quota can make smaller than the
// volume's free space. Both are 0 when the query fails.
std::pair<std::uint64_t, std::uint64_t> FreeAndTotalBytes(const std::wstring& folder) {
    ULARGE_INTEGER available{}, total{};
    GetDiskFreeSpaceExW(folder.c_str(), &available, &total, nullptr);
    return {available.QuadPart, total.QuadPart};
}

void PostKeyPress(HWND window, WORD key) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    HWND target = window;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus != nullptr)
        target = thread.hwndFocus;
    // F1 becomes the help request only on its way from the keyboard: the message it becomes is posted.
    constexpr UINT kKeyF1 = 0x004D;
    if (key == VK_F1) {
        PostMessageW(target, kKeyF1, 0, 0);
        return;
    }
    // The scan code goes into bits 16 to 23, and the low bits hold a repeat count of 1. The
    // release also sets bit 30, key was down, and bit 31, key is going up.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(target, WM_KEYDOWN, key, scan | 1);
    PostMessageW(target, WM_KEYUP, key, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

std::wstring Environment(const std::wstring& name) {
    // This size includes the terminating null, while the second call returns the length without
    // it: the value "AB" gives 3, then 2, and the resize drops the null.
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

ScopedEnvironment::ScopedEnvironment(const std::wstring& name, const std::optional<std::wstring>& value)
    : name_(name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    // A variable set to an empty value still gives a size of 1, so wasSet_ tells it from one that
    // was not set, and the destructor knows whether to restore or remove it.
    if (size > 0) {
        earlier_.resize(size);
        earlier_.resize(GetEnvironmentVariableW(name.c_str(), earlier_.data(), size));
        wasSet_ = true;
    }
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
    SetEnvironmentVariableW(name_.c_str(), wasSet_ ? earlier_.c_str() : nullptr);
}

namespace {
// Carries the search through the single LPARAM of EnumWindows. The class name is borrowed and must
// outlive the call.
struct WindowSearch {
    DWORD processId;
    const std::wstring* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A dialog is found as soon as it exists, before its set-up is done; it is shown after that.
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    if (!search->className->empty()) {
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (*search->className != name) return TRUE;
    }
    search->found = window;
    // Returning FALSE stops the enumeration at the first match; TRUE above goes on to the next
    // window.
    return FALSE;
}
}  // namespace

// Searches at least once, even with a time-out of 0, then again every 20 ms; null means that no
// window matched in time.
HWND FindProcessWindow(DWORD processId, const std::wstring& className, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        WindowSearch search{processId, &className, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[2048] = {};
    // The message is sent directly because GetWindowTextW does not fetch the text of a control in
    // another process. The call waits for the window's thread to answer, and the text is cut at
    // 2047 characters.
    SendMessageW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

bool HasChildText(HWND window, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        bool found;
    } search{&text, false};
    // EnumChildWindows also visits children of children. The callback cannot capture anything, so
    // the search travels through its LPARAM.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (WindowText(child) == *s->text) s->found = true;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace quendra::test

namespace quendra::test {

ScopedDarkScheme::ScopedDarkScheme()
    : elements_{COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_3DFACE, COLOR_GRAYTEXT} {
    // The current colours must be read before the change. Elements, saved colours and dark colours
    // match by position, so a new element needs an entry at the same place in the dark list.
    for (const int element : elements_) earlier_.push_back(GetSysColor(element));
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    const std::vector<COLORREF> dark{black, white, black, white, black, RGB(0, 255, 0)};
    SetSysColors(static_cast<int>(elements_.size()), elements_.data(), dark.data());
}

ScopedDarkScheme::~ScopedDarkScheme() {
    SetSysColors(static_cast<int>(elements_.size()), elements_.data(), earlier_.data());
}

namespace {

// Clips the rectangle to the image, so At() is not asked for a pixel outside it and an empty image
// counts 0. Right and bottom are exclusive: a width from -5 to 10 covers columns 0 to 9.
int CountIn(const ScreenImage& image, const RECT& area, bool dark) {
    int count = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, image.height); ++y) {
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, image.width); ++x) {
            if (dark ? image.At(x, y) < 80 : image.At(x, y) > 175) ++count;
        }
    }
    return count;
}

}  // namespace

int ScreenImage::DarkIn(const RECT& area) const { return CountIn(*this, area, true); }
int ScreenImage::LightIn(const RECT& area) const { return CountIn(*this, area, false); }

// Copies from the screen and not from the window itself, so anything that covers the window is
// captured too.
ScreenImage CaptureClientArea(HWND window) {
    ScreenImage image;
    RECT client{};
    if (!GetClientRect(window, &client)) return image;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the size.
    const int width = client.right, height = client.bottom;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return image;
    MemoryDc memory(CreateCompatibleDC(screen));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap owns the pixel memory behind bits, which is valid only while the bitmap lives.
    GdiObject bitmap(CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap && memory) {
        HGDIOBJ old = SelectObject(memory.Get(), bitmap.Get());
        if (BitBlt(memory.Get(), 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
            image.width = width;
            image.height = height;
            const auto* pixels = static_cast<const std::uint8_t*>(bits);
            for (int i = 0; i < width * height; ++i) {
                // Rows of 32-bit pixels have no padding, so one running index covers the whole
                // image.
                const std::uint8_t* p = pixels + static_cast<size_t>(i) * 4;  // blue, green, red, unused
                // The weights add up to 100, so white stays 255. Pure green gives 255 * 59 / 100 =
                // 150, which counts as neither dark nor light.
                image.brightness.push_back(static_cast<std::uint8_t>((p[0] * 11 + p[1] * 59 + p[2] * 30) / 100));
            }
        }
        // The old bitmap goes back first, because a bitmap still selected into a device context
        // cannot be deleted.
        SelectObject(memory.Get(), old);
    }
    ReleaseDC(nullptr, screen);
    return image;
}

// Takes a new capture for every try. A failed capture arrives as an empty image, so the check must
// test the size before it asks for pixels.
bool ShowsEventually(HWND window, const std::function<bool(const ScreenImage&)>& check, DWORD timeoutMs) {
    return WaitUntil([&] { return check(CaptureClientArea(window)); }, timeoutMs);
}

}  // namespace quendra::test

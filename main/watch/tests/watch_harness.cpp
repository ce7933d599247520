/*
 * Runs the main program as a process of its own and steers it through window messages, its
 * settings file and the journal it writes. Settings are collected first and reach the program only
 * through Start, so a Set after that has no effect on it. From then on everything is asynchronous:
 * tests trigger an action and poll the list, the journal or a runner's window until the result
 * shows. The journal also gives the runners' process ids, by which their questions are found and
 * answered. The destructor ends the program and whatever was started from its folder.
 */
#include "main/watch/tests/watch_harness.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "shared/format.h"
#include "tests/support/list_view_reader.h"

namespace quendra::app::test {

namespace support = quendra::test;

namespace {

// Carries the search through the LPARAM of EnumWindows. It holds the predicate by reference, which
// is enough because the enumeration ends before the caller's frame does.
struct WindowSearch {
    DWORD processId;
    const std::function<bool(HWND)>& matches;
    HWND found = nullptr;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // TRUE continues the enumeration and FALSE ends it, so the first match wins. The process id is
    // compared first, so the predicate sees only windows of the wanted process.
    if (processId != search.processId || !search.matches(window)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

HWND WaitForWindowOf(DWORD processId, const std::function<bool(HWND)>& matches, DWORD timeoutMs) {
    HWND found = nullptr;
    WatchRun::WaitFor(
        [&] {
            // A new search for each poll, since the window may not exist yet at the first ones.
            WindowSearch search{processId, matches};
            EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
            found = search.found;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

std::string Narrow(const std::wstring& text) {
    // A length of -1 makes the conversion count the closing null, so "abc" gives 4 bytes and the
    // last one is dropped below.
    std::string narrow(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                        nullptr);
    if (!narrow.empty()) narrow.pop_back();
    return narrow;
}

// log_ is built from start, which works because start is declared before log_ in the class;
// members are initialised in that order.
WatchRun::WatchRun() : log_(start / L"probe.log") {
    UseProbe(start);
    Set(L"SysEnviron", L"SrcKind", L"1");
    Set(L"SysEnviron", L"SrcFolder", watched.Path());
    Set(L"SysEnviron", L"SavFolder", out.Path());
    Set(L"SysEnviron", L"FlgUnder", L"1");
    Set(L"SysEnviron", L"SctSize", L"0");  // 1 MB pieces
    // These options start switched off; a test turns on what it needs with a later Set, which
    // replaces the value.
    for (const wchar_t* key : {L"ChkBat", L"ChkVfy", L"ChkSrc", L"ChkEst", L"ChkSam", L"ChkDsp", L"ChkLog"})
        Set(L"SysEnviron", key, L"0");
    Set(L"NotifyEnviron", L"MaxRun", L"2");
    Set(L"NotifyEnviron", L"Timer", L"1");
    // 1 selects the move to MovePath, 0 the recycle bin.
    Set(L"NotifyEnviron", L"Ended", L"1");
    Set(L"NotifyEnviron", L"MovePath", moved.Path());
}

namespace {

// A runner that outlived its program (waiting on a question, say) would keep the test's output open
// for good: every process started from the start folder goes with the run.
void EndProcessesStartedFrom(const std::wstring& folder) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        // Processes that may not be opened, or have ended since the snapshot, are passed over.
        if (!process) continue;
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        // length goes in as the buffer's size and comes back as the path's length, so it is
        // compared only after the query succeeded. The folder must be a prefix of the image path,
        // regardless of case.
        if (QueryFullProcessImageNameW(process, 0, image.data(), &length) && length > folder.size() &&
            _wcsnicmp(image.c_str(), folder.c_str(), folder.size()) == 0) {
            TerminateProcess(process, 255);
            // TerminateProcess only requests the end. Waiting lets the process release its files
            // before the run's folders are destroyed.
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

}  // namespace

// Asks the program to close and kills it only if it still runs after 60 seconds. The runners are
// swept up last, when the program can no longer start another. This body runs before the folder
// members are destroyed.
WatchRun::~WatchRun() {
    if (program_ && program_->Process().Running()) {
        program_->Close();
        if (program_->Process().Wait(60000) == STILL_ACTIVE) program_->Process().Kill();
    }
    program_.reset();
    EndProcessesStartedFrom(start.Path());
}

void WatchRun::Set(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    // An existing value is replaced, so a test's setting wins over the constructor's and no key is
    // written twice.
    for (auto& [s, k, v] : settings_) {
        if (s == section && k == key) {
            v = value;
            return;
        }
    }
    settings_.emplace_back(section, key, value);
}

// Written in UTF-16 with its byte-order mark, so that every name survives.
void WatchRun::WriteSettings() {
    std::wstring text = L"\uFEFF[AppEnviron]\r\nVersion=2.2.3.10\r\n";
    // Only these two sections are written; a setting stored under another section name would not
    // reach the file.
    for (const wchar_t* section : {L"SysEnviron", L"NotifyEnviron"}) {
        text += L"[" + std::wstring(section) + L"]\r\n";
        for (const auto& [s, k, v] : settings_)
            if (s == section) text += k + L"=" + v + L"\r\n";
    }
    std::vector<std::uint8_t> bytes(text.size() * 2);
    memcpy(bytes.data(), text.data(), bytes.size());
    support::WriteBytes(start / L"Quendra.ini", bytes);
}

MainProgram& WatchRun::Start(bool enterWatchMode) {
    WriteSettings();
    {
        // A process receives its environment when it is created, so the variable is needed only
        // within this block.
        const support::ScopedEnvironment probeLog(L"QUENDRA_PROBE_LOG", log_);
        program_ = std::make_unique<MainProgram>(start);
    }
    if (enterWatchMode) {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failure the start goes on to the end.
        EXPECT_TRUE(program_->Enabled(IDC_WATCH_MODE)) << Narrow(program_->Message());
        ClickAndWait(IDC_WATCH_MODE);
        EXPECT_TRUE(WaitFor([this] { return !JournalLines(L"enter").empty(); }));
    }
    return *program_;
}

// Returns once the message is queued. The caller has to wait for the effect, for example a journal
// line, with WaitFor.
void WatchRun::ClickAndWait(int id) {
    PostMessageW(program_->Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(program_->Item(id)));
}

std::vector<WatchRow> WatchRun::Rows() {
    std::vector<WatchRow> rows;
    for (const auto& texts : support::ReadListView(program_->Item(IDC_JOB_LIST), 5))
        rows.push_back({texts[0], texts[1], texts[2], texts[3], texts[4]});
    return rows;
}

std::vector<std::wstring> WatchRun::Journal() {
    std::vector<std::wstring> lines;
    // The log is read anew on each call, so polling sees new lines. The lead "watch" and its tab
    // are 6 characters: "watch\tleave" becomes "leave".
    for (const std::wstring& line : ProbeLines(log_))
        if (line.rfind(L"watch\t", 0) == 0) lines.push_back(line.substr(6));
    return lines;
}

std::vector<std::wstring> WatchRun::JournalLines(const std::wstring& lead) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : Journal())
        if (line.rfind(lead, 0) == 0) lines.push_back(line);
    return lines;
}

// The condition is checked at least once, and once more after the deadline, so a result that came
// during the last sleep still counts.
bool WatchRun::WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        if (condition()) return true;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return condition();
}

DWORD WatchRun::RunnerOf(const std::wstring& relName, size_t occurrence) {
    // The tab after the name keeps a.avi from matching a longer name that begins the same way.
    // Occurrence counts from 0, so 1 is the second run of that file.
    const auto lines = JournalLines(L"run\t" + relName + L"\t");
    if (lines.size() <= occurrence) return 0;
    // The process id is the field after the last tab.
    return static_cast<DWORD>(ParseLeadingInt64(lines[occurrence].substr(lines[occurrence].rfind(L'\t') + 1)));
}

HWND WatchRun::RunnerQuestion(DWORD processId, DWORD timeoutMs) {
    return WaitForWindowOf(
        processId,
        [](HWND window) { return IsWindowVisible(window) && support::WindowText(window) == L"QuendraRun"; },
        timeoutMs);
}

// Answers one question; a runner that asks for two existing pieces needs two calls.
bool WatchRun::AnswerRunner(DWORD processId, int button, DWORD timeoutMs) {
    const HWND box = RunnerQuestion(processId, timeoutMs);
    if (!box) return false;
    MainProgram::Answer(box, button);
    return true;
}

// A watched run whose runners hold at their existing-file question (-e): the outputs exist already.
void HoldAtQuestion(WatchRun& run, const std::wstring& relName) {
    // A one-byte first piece is enough to raise the question. Call this before Start, since ChkEst
    // is read from the settings written there.
    const std::wstring output = run.out / relName + L".001";
    // Makes the folder for a name with a sub-folder, one level deep. Where it exists already the
    // call fails, and that is ignored.
    CreateDirectoryW(output.substr(0, output.rfind(L'\\')).c_str(), nullptr);
    support::WriteBytes(output, {1});
    run.Set(L"SysEnviron", L"ChkEst", L"1");
}

// Waits until watching may start, starts it and waits until the journal tells that it watches.
void StartWatching(WatchRun& run) {
    // A failed ASSERT leaves only this function; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(run.WaitFor([&] { return run.Program().Enabled(IDC_WATCH_START); }))
        << Narrow(run.Program().Message());
    run.ClickAndWait(IDC_WATCH_START);
    ASSERT_TRUE(run.WaitFor([&] { return !run.JournalLines(L"watching\t1").empty(); }));
}

// The Linux path of a file, as Wine maps it (quoted for a command line).
std::wstring UnixPath(const std::wstring& windowsPath) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so it is looked up at run time; on Windows
    // itself the result is an empty path.
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* unix = toUnix(windowsPath.c_str());
    if (!unix) return {};
    std::wstring path(MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unix, -1, path.data(), static_cast<int>(path.size()));
    path.pop_back();
    // Wine allocates the path on the process heap and leaves freeing to the caller, which must
    // wait until the text is converted.
    HeapFree(GetProcessHeap(), 0, unix);
    return support::Quote(path);
}

// The pieces first.001 to first.NNN (count of them) joined.
std::vector<std::uint8_t> Joined(const std::wstring& first, int count) {
    std::vector<std::uint8_t> joined;
    // Pieces are numbered from 1 with at least three digits and appended in that order: a count of
    // 2 reads .001, then .002.
    for (int i = 1; i <= count; ++i) {
        wchar_t number[8];
        swprintf(number, 8, L".%03d", i);
        const auto piece = support::ReadBytes(first + number);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

}  // namespace quendra::app::test

// The main program in watch mode as a test sees it: a watched folder, a destination and a move folder
// of their own, the settings file written before the start, the job list read from the program's
// list view, and the test build's journal of what the list cannot show (command lines, process ids,
// exit codes).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "main/tests/main_harness.h"

namespace quendra::app::test {

struct WatchRow {
    std::wstring kind, state, file, size, modified;
};

class WatchRun {
public:
    WatchRun();
    ~WatchRun();

    // A value of Quendra.ini, written before Start.
    void Set(const wchar_t* section, const wchar_t* key, const std::wstring& value);
    // Starts the program's test build and enters watch mode.
    MainProgram& Start(bool enterWatchMode = true);
    MainProgram& Program() { return *program_; }
    void ClickAndWait(int id);  // posts the click, so that a waiting dialog does not hold the test

    std::vector<WatchRow> Rows();         // list view 1040 of the program, as it shows now
    std::vector<std::wstring> Journal();  // the lines of the events, oldest first
    // Lines of the journal that begin with the given text.
    std::vector<std::wstring> JournalLines(const std::wstring& lead);

    // Polls until the condition holds; false after the time-out.
    static bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 60000);

    // The process id of the runner started for a file (the journal's run line), 0 while none.
    DWORD RunnerOf(const std::wstring& relName, size_t occurrence = 0);
    // The existing-file question of that runner, once it shows; null after the time-out.
    HWND RunnerQuestion(DWORD processId, DWORD timeoutMs = 60000);
    // Answers the existing-file question of that runner with a button (IDYES, IDNO, IDCANCEL).
    bool AnswerRunner(DWORD processId, int button, DWORD timeoutMs = 60000);

    StartFolder start;
    quendra::test::TempFolder watched{L"見張り"};
    quendra::test::TempFolder out{L"出力"};
    quendra::test::TempFolder moved{L"移動先"};

private:
    void WriteSettings();

    std::vector<std::tuple<std::wstring, std::wstring, std::wstring>> settings_;
    std::wstring log_;
    std::unique_ptr<MainProgram> program_;
};

std::string Narrow(const std::wstring& text);

// Waits for a top-level window of the process that matches; null after the time-out.
HWND WaitForWindowOf(DWORD processId, const std::function<bool(HWND)>& matches, DWORD timeoutMs = 60000);

// A watched run whose runners hold at their existing-file question (-e): the outputs exist already.
void HoldAtQuestion(WatchRun& run, const std::wstring& relName);
// Waits until watching may start, starts it and waits until the journal tells that it watches.
void StartWatching(WatchRun& run);
// The Linux path of a file, as Wine maps it (quoted for a command line).
std::wstring UnixPath(const std::wstring& windowsPath);
// The pieces first.001 to first.NNN (count of them) joined.
std::vector<std::uint8_t> Joined(const std::wstring& first, int count);

}  // namespace quendra::app::test

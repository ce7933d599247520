// Running the real QuendraRun.exe from a copy of the program folder, and reading what it left.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runner/runner_res.h"
#include "shared/cipher.h"
#include "tests/support/test_support.h"

namespace quendra::runner::test {

using quendra::test::TempFolder;

// Which QuendraRun.exe a folder holds: the shipped program, or its test build that reads the switches.
enum class RunnerBuild { Shipped, Test };

// A folder holding a copy of QuendraRun.exe and a stand-in QuendraJoint.exe, so that tests can
// place a hand-over file or leave the restore tool out without touching the build's bin folder.
class RunnerFolder {
public:
    explicit RunnerFolder(bool withRestoreTool = true, RunnerBuild build = RunnerBuild::Shipped);
    std::wstring Program() const { return folder_ / L"QuendraRun.exe"; }
    const std::wstring& Path() const { return folder_.Path(); }
    const std::vector<std::uint8_t>& RestoreTool() const { return tool_; }
    void SetRestoreTool(std::vector<std::uint8_t> bytes);
    // Quendra.pwd as the main program writes it: the protected form under the given key text
    // (by default the computer name's first 16 characters in the ANSI code page), CR LF.
    void WriteHandOver(const std::wstring& password, const std::string& keyText = ComputerKeyText()) const;

    static std::string ComputerKeyText();

private:
    TempFolder folder_{L"ランナー"};
    std::vector<std::uint8_t> tool_;
};

// The pause button of the runner's progress dialog.
inline constexpr int kPauseButton = IDC_PAUSE_BUTTON;

// A runner command line: the options, then the destination and the source, each quoted.
std::wstring SplitArguments(const std::wstring& options, const std::wstring& destination, const std::wstring& source);

// The full exit code of a run (started from this Windows process).
DWORD RunSplit(const RunnerFolder& runner, const std::wstring& arguments);

// The rows of a NAME.log, item and content; a content with a line break spans two lines and is
// joined again with "\n".
using LogRows = std::vector<std::pair<std::wstring, std::wstring>>;
LogRows ReadLog(const std::wstring& path);
std::vector<std::wstring> Items(const LogRows& rows);
std::wstring Content(const LogRows& rows, const std::wstring& item);  // first row with the item

// The checksum of the split-set format, written here again to check the runner against.
std::uint32_t ExpectedChecksum(const std::vector<std::uint8_t>& bytes);

// One split file decrypted chunk by chunk as the restore tool reads it (alternation from 0).
std::vector<std::uint8_t> DecryptPiece(std::vector<std::uint8_t> stored, CipherKind kind, const std::string& keyText,
                                       std::int32_t chunkBytes);

// A top-level window of the process with exactly this title.
HWND FindTitledWindow(DWORD processId, const std::wstring& title, DWORD timeoutMs = 20000);
// A message box of the runner (its own boxes are titled QuendraRun, the system errors "Error Message"):
// its text, then the button pressed.
std::wstring AnswerMessageBox(DWORD processId, int buttonId, const std::wstring& title = L"QuendraRun");
// A top-level window of the process that holds a control of this id (0xFFFF: a message box's text).
HWND FindWindowWithControl(DWORD processId, int controlId, DWORD timeoutMs = 20000);
// The progress dialog of the runner (the window that holds the pause button 1226).
HWND FindProgressDialog(DWORD processId, DWORD timeoutMs = 20000);
void ClickButton(HWND dialog, int buttonId);

// The host's (Unix) path of a Windows path; a text quoted for the host's shell; a shell command
// line run on the host to its end, with its exit code (-1 when it could not be run). A host process
// is not bound by the Windows sharing rules, so it can change a file that the runner holds open,
// as a program on another machine could.
std::string HostPath(const std::wstring& windowsPath);
std::string ShellQuote(const std::string& text);
int RunHostShell(const std::string& command);

// A link at link to the folder target, made the way the system offers: a junction (the reparse-point
// request), else a symbolic link, else (Wine 8 supports neither) a host symbolic link, which Wine
// shows as a folder with the reparse-point attribute. Says how it was made; empty when it was not.
std::wstring MakeFolderLink(const std::wstring& link, const std::wstring& target);
// Removes such a link (not what it leads to), so that a folder holding it can be removed safely.
void RemoveFolderLink(const std::wstring& link);

// Old, distinct times on a source, and the check that an output carries them (look before reading
// the output: a read may move its access time).
void SetOldTimes(const std::wstring& path);
::testing::AssertionResult HasOldTimes(const std::wstring& path);

}  // namespace quendra::runner::test

#include "restore/self_removal.h"

#include <windows.h>

#include "shared/path_text.h"
#include "shared/process_start.h"

namespace quendra::restore {

namespace {

constexpr DWORD kInterpreterPathLimit = 259;
constexpr size_t kCommandLimit = 1023;

std::wstring Environment(const wchar_t* name, DWORD limit) {
    std::wstring value(limit + 1, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), limit + 1);
    if (length == 0 || length > limit) return {};
    value.resize(length);
    return value;
}

std::wstring SystemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    folder.resize(length);
    return AddTrailingBackslash(folder);
}

}  // namespace

std::wstring LiteralCommandArgument(const std::wstring& text) {
    // Inside quotes cmd takes & | < > ^ ( ) literally, but it still expands %NAME% (and Wine's cmd
    // expands again inside the value). A percent sign is therefore moved outside the quotes behind
    // a caret: any text between two percent signs then begins with a quote, which names no variable,
    // so nothing is expanded, and the caret is removed before the command sees its argument.
    std::wstring argument = L"\"";
    for (wchar_t c : text) {
        if (c == L'%') {
            argument += L"%\"\"";
        } else {
            argument += c;
        }
    }
    argument += L'"';
    return argument;
}

std::wstring SelfRemovalCommand(const std::wstring& interpreter, const std::wstring& pingProgram,
                                const std::wstring& fileName) {
    // /d keeps AutoRun commands out; /v:off keeps "!" literal whatever the registry says.
    return LiteralCommandArgument(interpreter) + L" /d /v:off /c \"" + LiteralCommandArgument(pingProgram) +
           L" -n 2 -w 2000 127.0.0.1 >nul 2>&1 & del /f /q " + LiteralCommandArgument(fileName) + L"\"";
}

bool RemoveSelfLater(const std::wstring& programPath) {
    std::wstring interpreter = Environment(L"COMSPEC", kInterpreterPathLimit);
    if (interpreter.empty()) return false;
    // The folder goes to the interpreter as its current folder, never through its parser; ping is
    // named by its full path so that a program of that name in the set's folder is not run instead.
    std::wstring folder = ParentFolder(programPath);
    std::wstring ping = SystemFolder() + L"ping.exe";
    std::wstring command = SelfRemovalCommand(interpreter, ping, LastComponent(programPath));
    if (command.size() > kCommandLimit) return false;

    ProcessStart how;
    how.application = interpreter.c_str();
    how.folder = folder.c_str();
    how.show = SW_HIDE;
    how.flags = CREATE_NO_WINDOW;
    return StartProcess(std::move(command), how).has_value();
}

}  // namespace quendra::restore

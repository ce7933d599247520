// Removal of the restore tool's own file after the process has ended: a running program cannot
// delete its image, so the command interpreter does it a moment later.
#pragma once

#include <string>

namespace quendra::restore {

// The text as one argument that the command interpreter takes literally: in double quotes, with
// every percent sign outside them behind a caret so that it can never start a variable reference.
std::wstring LiteralCommandArgument(const std::wstring& text);

// The interpreter's command line: wait about a second (two echo requests to the local host), then
// delete fileName, which is relative to the interpreter's current folder.
std::wstring SelfRemovalCommand(const std::wstring& interpreter, const std::wstring& pingProgram,
                                const std::wstring& fileName);

// Starts the interpreter of COMSPEC, hidden and not waited for, in the folder of programPath, to
// delete programPath. False (and the tool stays) when COMSPEC is missing or the start fails.
bool RemoveSelfLater(const std::wstring& programPath);

}  // namespace quendra::restore

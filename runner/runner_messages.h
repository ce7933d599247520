// The runner's own message boxes, titled with the program's name.
#pragma once

#include <windows.h>

#include <string>

namespace quendra::runner {

inline constexpr wchar_t kRunnerTitle[] = L"QuendraRun";

// A notice with only OK and the warning icon.
void ShowRunnerNotice(HWND owner, const std::wstring& text);

enum class OverwriteAnswer { Yes, No, Cancel };
// "%s\n出力先に同名のファイルが存在します. 上書きしますか？"; No is the default button.
OverwriteAnswer AskOverwrite(HWND owner, const std::wstring& outputName);

}  // namespace quendra::runner

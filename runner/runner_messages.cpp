/*
 * Shows the runner's modal warning and overwrite question, turning the pressed button into an
 * answer.
 */
#include "runner/runner_messages.h"

namespace quendra::runner {

void ShowRunnerNotice(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), kRunnerTitle, MB_OK | MB_ICONWARNING);
}

OverwriteAnswer AskOverwrite(HWND owner, const std::wstring& outputName) {
    const std::wstring text = outputName + L"\n出力先に同名のファイルが存在します. 上書きしますか？";
    switch (MessageBoxW(owner, text.c_str(), kRunnerTitle, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)) {
    case IDYES: return OverwriteAnswer::Yes;
    case IDNO: return OverwriteAnswer::No;
    // Esc and the close button arrive as IDCANCEL, a box that failed to open as 0; neither permits
    // overwriting.
    default: return OverwriteAnswer::Cancel;
    }
}

}  // namespace quendra::runner

// Runs the real progress dialog in its own process from a script of steps, so that a test
// process can drive it the way the main program and the user do.
//   create:SHOW,ACTIVATE[,LEFT,TOP]  caption:TEXT  message:TEXT  row:ITEM|CONTENT
//   counts:N,M  ranges:N,M  positions:N,M  step:N,M  log:PATH  outcome:finished|cancelled|failed,N
//   wait:SECONDS  until:paused|resumed|cancel|cleared  destroy
// In texts ^n stands for a line feed, ^q for a double quote, ^^ for ^.
// Exit code: 1 while paused + 2 while cancellation is requested; 100 and up for a broken script.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "runner/progress_dialog.h"
#include "shared/handle.h"

namespace {

using quendra::runner::ProgressDialog;
using quendra::runner::ProgressDialogSettings;
using quendra::runner::RunOutcome;

constexpr int kBadScript = 100;
constexpr int kNoDialog = 101;
constexpr int kGaveUp = 102;
// The longest that one until step may wait, two minutes; after that the process ends with kGaveUp
// instead of hanging the test that started it.
constexpr ULONGLONG kUntilLimitMs = 120000;

// Drops the caret and keeps the character after it, except that n and q are translated: a^nb^^
// gives a, a line feed, b and one caret. A caret at the very end has nothing to escape and stays.
std::wstring Unescaped(const std::wstring& text) {
    std::wstring result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'^' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const wchar_t next = text[++i];
        result += next == L'n' ? L'\n' : next == L'q' ? L'"' : next;
    }
    return result;
}

// An empty or non-numeric part counts as 0, so the result has at least one entry: 5,,7 gives 5, 0,
// 7 and an empty text gives a single 0.
std::vector<int> Numbers(const std::wstring& text) {
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(L',', start);
        // Without a further comma the count is far too large, and substr cuts it at the end of the
        // text.
        numbers.push_back(_wtoi(text.substr(start, comma - start).c_str()));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return numbers;
}

bool Reached(const ProgressDialog& dialog, const std::wstring& state) {
    if (state == L"paused") return dialog.Paused();
    if (state == L"resumed") return !dialog.Paused();
    if (state == L"cancel") return dialog.CancelRequested();
    if (state == L"cleared") return dialog.Rows().empty();
    // Any other state counts as reached, so the wait ends at once.
    return true;
}

// Returns 0 when the step was carried out, otherwise the exit code with which the process should
// end.
int RunStep(ProgressDialog& dialog, const std::wstring& step) {
    // Only the first colon separates, so a log path keeps the one after its drive letter.
    const size_t colon = step.find(L':');
    const std::wstring name = step.substr(0, colon);
    const std::wstring value = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
    const std::vector<int> numbers = Numbers(value);
    const auto number = [&numbers](size_t index, int fallback) {
        return index < numbers.size() ? numbers[index] : fallback;
    };
    if (name == L"create") {
        ProgressDialogSettings settings;
        settings.showProgress = number(0, 1) != 0;
        settings.activateWindow = number(1, 1) != 0;
        settings.left = number(2, -999);
        settings.top = number(3, -999);
        return dialog.Create(settings) ? 0 : kNoDialog;
    }
    if (name == L"caption") {
        dialog.SetCaption(Unescaped(value));
    } else if (name == L"message") {
        dialog.SetMessage(Unescaped(value));
    } else if (name == L"row") {
        // The bar is looked for before unescaping, so a caret cannot protect it. Later bars stay
        // in the content: a|b|c gives the item a and the content b|c.
        const size_t bar = value.find(L'|');
        dialog.AddRow(Unescaped(value.substr(0, bar)),
                      bar == std::wstring::npos ? L"" : Unescaped(value.substr(bar + 1)));
    } else if (name == L"counts") {
        dialog.SetPieceCounts(number(0, 0), number(1, 0));
    } else if (name == L"ranges") {
        dialog.SetBarRanges(number(0, 0), number(1, 0));
    } else if (name == L"positions") {
        dialog.SetBarPositions(number(0, 0), number(1, 0));
    } else if (name == L"step") {
        dialog.StepBars(number(0, 0), number(1, 0));
    } else if (name == L"log") {
        dialog.WriteFileLog(value);
    } else if (name == L"outcome") {
        // The word occupies index 0 of the numbers as a 0, so the count is read from index 1:
        // failed,3 passes 3. Words other than cancelled and failed mean Finished.
        const std::wstring kind = value.substr(0, value.find(L','));
        const RunOutcome outcome = kind == L"cancelled" ? RunOutcome::Cancelled
                                   : kind == L"failed"  ? RunOutcome::Failed
                                                        : RunOutcome::Finished;
        dialog.ShowOutcome(outcome, number(1, 0));
    } else if (name == L"wait") {
        dialog.WaitForClose(number(0, 0));
    } else if (name == L"until") {
        const ULONGLONG deadline = GetTickCount64() + kUntilLimitMs;
        while (!Reached(dialog, value)) {
            if (GetTickCount64() > deadline) return kGaveUp;
            // Handling messages between the checks lets clicks change the state being waited for;
            // the short sleep keeps the loop from using a whole processor core.
            dialog.PumpMessages();
            Sleep(10);
        }
    } else if (name == L"destroy") {
        // Only the window goes; the dialog object lives on, and the exit code is still read from
        // it.
        DestroyWindow(dialog.Window());
    } else {
        return kBadScript;
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return kBadScript;
    // The argument array and its texts are one block that the caller has to free; the steps hold
    // their own copies.
    const quendra::LocalMemory argumentsOwner(arguments);
    const std::vector<std::wstring> steps(arguments + 1, arguments + count);

    ProgressDialog dialog;
    for (const std::wstring& step : steps) {
        // The first failing step ends the script, and its code replaces the paused and cancel
        // bits.
        if (const int failure = RunStep(dialog, step); failure != 0) return failure;
    }
    return (dialog.Paused() ? 1 : 0) | (dialog.CancelRequested() ? 2 : 0);
}

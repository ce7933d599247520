// What follows a split started from the main dialog: the program goes on, ends, or ends after a
// computer stop that a countdown in the progress window announces. The window, the clock and the
// system's stop are behind interfaces, so the rules run anywhere and no test can stop the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quendra::app {

// The "実行後処理" choice (SctDwn), in the order of its combo box.
enum class StopAction : int { None = 0, ShutDown = 1, LogOff = 2, Sleep = 3, Hibernate = 4 };

// A stored SctDwn value as an action; values outside the list take no action.
StopAction StopActionFromSetting(int value);
// "コンピュータを" + the action's word + "します。"; empty for None.
std::wstring CountdownMessage(StopAction action);

inline constexpr wchar_t kCountdownTitle[] = L"コンピュータ停止処理";
inline constexpr wchar_t kCountdownHint[] = L"取り消す場合は [中止] ボタンを押してください。";

// The system's side of a stop: one call per action, true when the system accepted it.
class ComputerStopper {
public:
    virtual ~ComputerStopper() = default;
    virtual bool StopComputer(StopAction action) = 0;
};

// The countdown's window. Every question whether the user cancelled holds while the window is
// paused, so a paused countdown does not advance.
class CountdownView {
public:
    virtual ~CountdownView() = default;
    virtual bool Open() = 0;  // false: no window, and then no countdown and no action
    virtual void Show(const std::wstring& title, const std::wstring& message, const std::wstring& hint,
                      uint64_t total) = 0;
    virtual void SetCount(uint64_t count) = 0;
    virtual bool CancelledAfterPause() = 0;  // holds while paused; true once the user cancelled
    virtual void Close() = 0;
};

struct CountdownTiming {
    int rounds = 11;  // the bar is full after ten; the eleventh second gives time to read it
    int stepsPerRound = 10;
    int stepMs = 100;
};

// The rounds of the countdown; true when it ran to its end, false when the user cancelled.
bool RunCountdown(CountdownView& view, const CountdownTiming& timing, const std::function<void(int)>& sleepMs);

enum class AfterRunResult { ProgramGoesOn, ProgramEnds };

// After the runner ended with exitCode: nothing unless autoClose and 0; with no action the program
// ends; otherwise the countdown, and the program ends only when the system accepted the stop.
AfterRunResult AfterRun(int exitCode, bool autoClose, int storedAction, CountdownView& view, ComputerStopper& stopper,
                        const CountdownTiming& timing = {}, const std::function<void(int)>& sleepMs = {});

}  // namespace quendra::app

/*
 * Decides what follows a finished run: the program stays open, ends, or stops the computer after a
 * countdown the user can cancel. AfterRun maps the stored setting to an action, opens the view,
 * lets RunCountdown drive it and calls the stopper only when the countdown ran out.
 */
#include "main/frame/computer_stop.h"

#include <chrono>
#include <thread>

namespace quendra::app {

// Only 1 to 4 are cast; 0, 5 or -1 all become None, so a damaged setting stops nothing.
StopAction StopActionFromSetting(int value) {
    return value >= 1 && value <= 4 ? static_cast<StopAction>(value) : StopAction::None;
}

std::wstring CountdownMessage(StopAction action) {
    const wchar_t* word = nullptr;
    switch (action) {
        case StopAction::ShutDown:
            word = L"シャットダウン";
            break;
        case StopAction::LogOff:
            word = L"ログオフ";
            break;
        case StopAction::Sleep:
            // This word and the next carry their own particle, so the shared ending fits all four.
            word = L"スリープ状態に";
            break;
        case StopAction::Hibernate:
            word = L"休止状態に";
            break;
        case StopAction::None:
            return {};
    }
    return std::wstring(L"コンピュータを") + word + L"します。";
}

bool RunCountdown(CountdownView& view, const CountdownTiming& timing, const std::function<void(int)>& sleepMs) {
    // With 4 rounds the total is 3: the count rises after rounds one to three, and the last round
    // passes with it full. A single round still gets a total of 1.
    const auto total = static_cast<uint64_t>(timing.rounds > 1 ? timing.rounds - 1 : 1);
    uint64_t count = 0;
    if (view.CancelledAfterPause()) return false;
    for (int round = 0; round < timing.rounds; ++round) {
        for (int step = 0; step < timing.stepsPerRound; ++step) {
            // Polled before each sleep, so a cancel is noticed within about one step rather than a
            // whole round.
            if (view.CancelledAfterPause()) return false;
            sleepMs(timing.stepMs);
        }
        if (count < total) view.SetCount(++count);
        if (view.CancelledAfterPause()) return false;
    }
    return true;
}

AfterRunResult AfterRun(int exitCode, bool autoClose, int storedAction, CountdownView& view, ComputerStopper& stopper,
                        const CountdownTiming& timing, const std::function<void(int)>& sleepMs) {
    if (!autoClose || exitCode != 0) return AfterRunResult::ProgramGoesOn;
    const StopAction action = StopActionFromSetting(storedAction);
    if (action == StopAction::None) return AfterRunResult::ProgramEnds;

    if (!view.Open()) return AfterRunResult::ProgramGoesOn;
    // Must match the total in RunCountdown, or the count would not end at the view's maximum.
    const auto total = static_cast<uint64_t>(timing.rounds > 1 ? timing.rounds - 1 : 1);
    view.Show(kCountdownTitle, CountdownMessage(action), kCountdownHint, total);
    const auto sleeper =
        sleepMs ? sleepMs : [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    const bool ranOut = RunCountdown(view, timing, sleeper);
    // Closed before the result is examined, so the view goes away on cancel as well.
    view.Close();
    if (!ranOut) return AfterRunResult::ProgramGoesOn;
    return stopper.StopComputer(action) ? AfterRunResult::ProgramEnds : AfterRunResult::ProgramGoesOn;
}

}  // namespace quendra::app

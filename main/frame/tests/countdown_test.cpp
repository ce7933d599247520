// The computer-stop countdown in the real progress window (dialog 110), driven through its buttons
// from a second thread as a user would press them. The stop itself goes to a recording stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "main/frame/computer_stop.h"
#include "main/frame/progress_countdown.h"
#include "main/progress/progress_res.h"
#include "tests/support/test_support.h"

namespace quendra::app {

namespace {

using namespace std::chrono_literals;

// The real window, with the counts it was given kept where the driver can see them. At the count
// holdAt the countdown waits until the driver releases it, so the driver acts at a fixed point
// whatever the machine's speed; the window keeps answering on its own thread meanwhile.
class WatchedView : public CountdownView {
public:
    // holdAt is the count at which SetCount blocks the countdown until the driver sets released.
    explicit WatchedView(int holdAt) : holdAt_(holdAt) {}
    // The three atomics are the link between the threads: the countdown writes count and held, the
    // driver reads them and writes released.
    std::atomic<int> count{0};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    bool Open() override { return real_.Open(); }
    void Show(const std::wstring& title, const std::wstring& message, const std::wstring& hint,
              uint64_t total) override {
        real_.Show(title, message, hint, total);
    }
    void SetCount(uint64_t value) override {
        // The order matters: the real window and count are up to date before held is set, so a
        // driver that sees held also finds the count it waits for.
        real_.SetCount(value);
        count = static_cast<int>(value);
        if (count == holdAt_) {
            held = true;
            while (!released) std::this_thread::sleep_for(5ms);
        }
    }
    bool CancelledAfterPause() override { return real_.CancelledAfterPause(); }
    void Close() override { real_.Close(); }

private:
    int holdAt_;
    ProgressCountdownView real_{nullptr};
};

class RecordingStopper : public ComputerStopper {
public:
    std::vector<StopAction> actions;
    bool StopComputer(StopAction action) override {
        actions.push_back(action);
        return true;
    }
};

// Short rounds: the same eleven rounds of ten steps, five milliseconds a step.
const CountdownTiming kFast{11, 10, 5};

HWND CountdownWindow() {
    // #32770 is the window class of system dialogs. Together with the title it finds the
    // countdown, and a window not yet shown counts as absent.
    HWND window = FindWindowW(L"#32770", L"コンピュータ停止処理");
    return window && IsWindowVisible(window) ? window : nullptr;
}

std::wstring ItemText(HWND window, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(window, id, text, 256);
    return text;
}

void Click(HWND window, int id) {
    // Sent, not posted, so the click has been handled when this returns and the tests can look at
    // its effect at once.
    SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

}  // namespace

TEST(Countdown, EachActionIsAnnouncedAndFollowsTheFullBar) {
    for (int action = 1; action <= 4; ++action) {
        WatchedView view(1);
        RecordingStopper stopper;
        std::wstring title, message;
        // The driver needs its own thread because AfterRun blocks this one until the countdown is
        // over.
        std::thread driver([&] {
            HWND window = nullptr;
            quendra::test::WaitUntil([&] { return view.held && (window = CountdownWindow()) != nullptr; });
            quendra::test::WaitUntil(
                [&] { return window && !ItemText(window, IDC_MAIN_PROGRESS_FIRST_LINE).empty(); });
            wchar_t caption[64] = {};
            GetWindowTextW(window, caption, 64);
            title = caption;
            message = ItemText(window, IDC_MAIN_PROGRESS_FIRST_LINE);
            // Set even when a wait above gave up; otherwise SetCount would hold forever and the
            // join below would hang.
            view.released = true;
        });
        const AfterRunResult result = AfterRun(0, true, action, view, stopper, kFast);
        // The driver writes title and message, so they may be read only after the join.
        driver.join();
        EXPECT_EQ(result, AfterRunResult::ProgramEnds);
        EXPECT_EQ(title, L"コンピュータ停止処理");
        EXPECT_EQ(message, CountdownMessage(static_cast<StopAction>(action)));
        EXPECT_EQ(view.count, 10);
        ASSERT_EQ(stopper.actions.size(), 1u);
        EXPECT_EQ(stopper.actions[0], static_cast<StopAction>(action));
        EXPECT_EQ(CountdownWindow(), nullptr) << "the window closes before the stop";
    }
}

TEST(Countdown, PauseHoldsTheCountAndResumeGoesOnFromIt) {
    WatchedView view(2);
    RecordingStopper stopper;
    int atPause = -1, afterPause = -1, later = -1;
    std::wstring pausedCaption;
    std::thread driver([&] {
        HWND window = nullptr;
        quendra::test::WaitUntil([&] { return view.held && (window = CountdownWindow()) != nullptr; });
        // Pressed while SetCount still holds at 2, so the pause is in force before the countdown
        // can take another step.
        if (window) Click(window, IDC_MAIN_PROGRESS_PAUSE);
        atPause = view.count;
        pausedCaption = ItemText(window, IDC_MAIN_PROGRESS_PAUSE);
        // From here on only the pause keeps the countdown back, not the hold.
        view.released = true;
        // A round is nominally 10 steps of 5 ms, or 50 ms, so 300 ms would let an unpaused count
        // move past 2. The second look shows that it stays there.
        std::this_thread::sleep_for(300ms);
        afterPause = view.count;
        std::this_thread::sleep_for(300ms);
        later = view.count;
        // The same button resumes; without this click AfterRun would wait on in the pause and the
        // join would never be reached.
        Click(window, IDC_MAIN_PROGRESS_PAUSE);
    });
    const AfterRunResult result = AfterRun(0, true, 1, view, stopper, kFast);
    driver.join();
    EXPECT_EQ(atPause, 2);
    EXPECT_EQ(pausedCaption, L"再開(&S)");
    EXPECT_EQ(afterPause, 2);
    EXPECT_EQ(later, 2);
    EXPECT_EQ(result, AfterRunResult::ProgramEnds);
    EXPECT_EQ(view.count, 10);
    EXPECT_EQ(stopper.actions, std::vector<StopAction>{StopAction::ShutDown});
}

TEST(Countdown, CancelClosesAtOnceAndNothingFollows) {
    // The paused pass shows that cancelling also ends the wait inside a pause, with no resume
    // before it.
    for (bool paused : {false, true}) {
        WatchedView view(3);
        RecordingStopper stopper;
        bool goneAtOnce = false;
        std::thread driver([&] {
            HWND window = nullptr;
            quendra::test::WaitUntil([&] { return view.held && (window = CountdownWindow()) != nullptr; });
            if (window && paused) Click(window, IDC_MAIN_PROGRESS_PAUSE);
            if (window) Click(window, IDC_MAIN_PROGRESS_CANCEL);
            // Read before the release: the countdown thread is still held in SetCount and cannot
            // have called Close, so it was the click that removed the window.
            goneAtOnce = window && !IsWindow(window);
            view.released = true;
        });
        const AfterRunResult result = AfterRun(0, true, 4, view, stopper, kFast);
        driver.join();
        EXPECT_EQ(result, AfterRunResult::ProgramGoesOn);
        EXPECT_TRUE(goneAtOnce);
        EXPECT_TRUE(stopper.actions.empty());
        // Still the count of the hold: the cancel was noticed before a fourth count was shown.
        EXPECT_EQ(view.count, 3) << "paused " << paused;
    }
}

}  // namespace quendra::app

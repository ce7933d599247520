/*
 * Checks the rules after a run against a fake window and a fake stopper, so no dialog appears and
 * no computer stops. AfterRun receives both fakes and a sleep function; the fakes record what
 * reached them, and the tests compare those records with the result. Each case builds a new view,
 * because its recorded counts also decide when it cancels.
 */
#include "main/frame/computer_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendra::app {

namespace {

// Records what the countdown shows; cancels when the count reaches cancelAt.
class FakeView : public CountdownView {
public:
    bool opens = true;
    int cancelAt = -1;  // cancel as soon as this count is shown (0: before the first round)
    bool opened = false, closed = false;
    std::wstring title, message, hint;
    uint64_t total = 0;
    std::vector<uint64_t> counts;
    int questions = 0;

    // Stores the answer it gives, so opened stays false both when Open was not called and when it
    // was refused.
    bool Open() override { return opened = opens; }
    void Show(const std::wstring& t, const std::wstring& m, const std::wstring& h, uint64_t n) override {
        title = t;
        message = m;
        hint = h;
        total = n;
    }
    void SetCount(uint64_t count) override { counts.push_back(count); }
    bool CancelledAfterPause() override {
        ++questions;
        // The answer depends on how many counts were shown: with cancelAt 0 the first question
        // already cancels, with 5 the first one after the fifth count. The test for -1 comes first
        // because the cast would turn it into a huge number.
        return cancelAt >= 0 && counts.size() >= static_cast<size_t>(cancelAt);
    }
    void Close() override { closed = true; }
};

class FakeStopper : public ComputerStopper {
public:
    bool accepts = true;
    std::vector<StopAction> actions;
    bool StopComputer(StopAction action) override {
        actions.push_back(action);
        return accepts;
    }
};

// Lets the eleven rounds pass without real waiting.
const auto kNoSleep = [](int) {};

}  // namespace

TEST(ComputerStop, MessagePerAction) {
    EXPECT_EQ(CountdownMessage(StopAction::ShutDown), L"コンピュータをシャットダウンします。");
    EXPECT_EQ(CountdownMessage(StopAction::LogOff), L"コンピュータをログオフします。");
    EXPECT_EQ(CountdownMessage(StopAction::Sleep), L"コンピュータをスリープ状態にします。");
    EXPECT_EQ(CountdownMessage(StopAction::Hibernate), L"コンピュータを休止状態にします。");
    EXPECT_EQ(CountdownMessage(StopAction::None), L"");
    EXPECT_EQ(StopActionFromSetting(3), StopAction::Sleep);
    // 5 is the first value past Hibernate and -1 lies just below None, so both edges of the list
    // are covered.
    EXPECT_EQ(StopActionFromSetting(5), StopAction::None);
    EXPECT_EQ(StopActionFromSetting(-1), StopAction::None);
}

TEST(ComputerStop, NothingHappensUnlessAutoCloseAndSuccess) {
    struct Case {
        int exitCode;
        bool autoClose;
        int action;
        AfterRunResult result;
    };
    // The first four keep the program going: one lacks autoClose, three have a non-zero exit code.
    // The last two succeed with no action to take, 0 by choice and 7 because it is outside the
    // list, so the program ends without a countdown.
    const Case cases[] = {
        {0, false, 1, AfterRunResult::ProgramGoesOn}, {1, true, 1, AfterRunResult::ProgramGoesOn},
        {99, true, 0, AfterRunResult::ProgramGoesOn}, {999, true, 4, AfterRunResult::ProgramGoesOn},
        {0, true, 0, AfterRunResult::ProgramEnds},    {0, true, 7, AfterRunResult::ProgramEnds},
    };
    for (const Case& c : cases) {
        FakeView view;
        FakeStopper stopper;
        EXPECT_EQ(AfterRun(c.exitCode, c.autoClose, c.action, view, stopper, {}, kNoSleep), c.result)
            << c.exitCode << " " << c.autoClose << " " << c.action;
        EXPECT_FALSE(view.opened) << "no countdown without an action";
        EXPECT_TRUE(stopper.actions.empty());
    }
}

TEST(ComputerStop, CountdownRunsElevenRoundsThenStops) {
    for (int action = 1; action <= 4; ++action) {
        FakeView view;
        FakeStopper stopper;
        int slept = 0;
        EXPECT_EQ(AfterRun(0, true, action, view, stopper, {}, [&](int ms) { slept += ms; }),
                  AfterRunResult::ProgramEnds);
        EXPECT_EQ(view.title, L"コンピュータ停止処理");
        EXPECT_EQ(view.message, CountdownMessage(static_cast<StopAction>(action)));
        EXPECT_EQ(view.hint, L"取り消す場合は [中止] ボタンを押してください。");
        EXPECT_EQ(view.total, 10u);
        // Ten counts for eleven rounds: the last round waits with the bar full and shows no new
        // count.
        EXPECT_EQ(view.counts, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // 11 rounds of 10 steps of 100 ms make 11000; the lambda only adds the waits up.
        EXPECT_EQ(slept, 11000) << "eleven rounds of one second";
        EXPECT_TRUE(view.closed);
        ASSERT_EQ(stopper.actions.size(), 1u);
        EXPECT_EQ(stopper.actions[0], static_cast<StopAction>(action));
    }
}

TEST(ComputerStop, CancelOrRefusalLeavesTheProgramRunning) {
    // 10 is the edge case: the bar is full, yet the last round can still be cancelled.
    for (int cancelAt : {0, 1, 5, 10}) {
        FakeView view;
        view.cancelAt = cancelAt;
        FakeStopper stopper;
        EXPECT_EQ(AfterRun(0, true, 1, view, stopper, {}, kNoSleep), AfterRunResult::ProgramGoesOn);
        EXPECT_EQ(view.counts.size(), static_cast<size_t>(cancelAt));
        EXPECT_TRUE(view.closed);
        EXPECT_TRUE(stopper.actions.empty()) << "cancelled at " << cancelAt;
    }
    // Open fails here, which must lead to no stop even though nobody cancelled.
    FakeView noWindow;
    noWindow.opens = false;
    FakeStopper stopper;
    EXPECT_EQ(AfterRun(0, true, 2, noWindow, stopper, {}, kNoSleep), AfterRunResult::ProgramGoesOn);
    EXPECT_TRUE(stopper.actions.empty());

    FakeView view;
    stopper.accepts = false;
    EXPECT_EQ(AfterRun(0, true, 3, view, stopper, {}, kNoSleep), AfterRunResult::ProgramGoesOn);
    // The stopper is shared with the case above, where it recorded nothing, so this single entry
    // is the refused request.
    EXPECT_EQ(stopper.actions.size(), 1u);
}

}  // namespace quendra::app

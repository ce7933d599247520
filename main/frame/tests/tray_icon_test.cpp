#include "main/frame/tray_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quendra::app {

namespace {

// Answers the add requests from a script of errors (0 success is "ok"), then every modify from
// another one.
class ScriptedShell : public TrayShell {
public:
    std::vector<std::optional<uint32_t>> addAnswers;  // nullopt: success
    std::vector<bool> modifyAnswers;
    int adds = 0, modifies = 0;

    bool AddIcon(uint32_t& error) override {
        const auto answer = addAnswers.at(static_cast<size_t>(adds++));
        if (!answer) return true;
        error = *answer;
        return false;
    }
    bool ModifyIcon() override { return modifyAnswers.at(static_cast<size_t>(modifies++)); }
    void DeleteIcon() override {}
};

}  // namespace

// A time-out is never waited out on the window's thread: the add returns at once, and each retry
// (from the owner's timer) asks the shell to modify the icon it may have added, then to add it.
TEST(TrayIcon, TimeOutsAreRetriedFromTheTimer) {
    int messages = 0;
    TrayRetry retry{5000, 3, [&] { ++messages; }};
    bool shown = false;

    ScriptedShell direct;
    direct.addAnswers = {std::nullopt};
    EXPECT_EQ(AddTrayIcon(direct, shown, retry), TrayOutcome::Added);

    // A time-out, then the shell turns out to have added it after all.
    ScriptedShell late;
    late.addAnswers = {1460u};
    late.modifyAnswers = {true};
    EXPECT_EQ(AddTrayIcon(late, shown, retry), TrayOutcome::Pending);
    int tries = retry.tries;
    EXPECT_EQ(RetryTrayIcon(late, tries, shown, retry), TrayOutcome::Added);

    // A failure without an error code, a time-out at the first retry, then added at the second.
    ScriptedShell busy;
    busy.addAnswers = {0u, 1460u, std::nullopt};
    busy.modifyAnswers = {false, false};
    EXPECT_EQ(AddTrayIcon(busy, shown, retry), TrayOutcome::Pending);
    tries = retry.tries;
    EXPECT_EQ(RetryTrayIcon(busy, tries, shown, retry), TrayOutcome::Pending);
    EXPECT_EQ(RetryTrayIcon(busy, tries, shown, retry), TrayOutcome::Added);
    EXPECT_EQ(busy.adds, 3);
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(shown);
}

// A shell that never answers: after the bounded tries the failure message, once, and no more tries.
TEST(TrayIcon, AShellThatNeverAnswersIsGivenUp) {
    int messages = 0;
    TrayRetry retry{5000, 3, [&] { ++messages; }};
    bool shown = false;
    ScriptedShell silent;
    silent.addAnswers = {1460u, 1460u, 1460u, 1460u};
    silent.modifyAnswers = {false, false, false};
    EXPECT_EQ(AddTrayIcon(silent, shown, retry), TrayOutcome::Pending);
    int tries = retry.tries;
    EXPECT_EQ(RetryTrayIcon(silent, tries, shown, retry), TrayOutcome::Pending);
    EXPECT_EQ(RetryTrayIcon(silent, tries, shown, retry), TrayOutcome::Pending);
    EXPECT_EQ(RetryTrayIcon(silent, tries, shown, retry), TrayOutcome::Refused);
    EXPECT_EQ(silent.adds, 4);
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(shown);
}

TEST(TrayIcon, OtherErrorsShowTheMessageOncePerRun) {
    int messages = 0;
    TrayRetry retry{5000, 3, [&] { ++messages; }};
    bool shown = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScriptedShell refusing;
        refusing.addAnswers = {5u};
        EXPECT_EQ(AddTrayIcon(refusing, shown, retry), TrayOutcome::Refused);
        EXPECT_EQ(refusing.modifies, 0);
    }
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(shown);
}

TEST(TrayIcon, WatchItemsFollowWatchingAndTheMonitor) {
    struct Case {
        bool watching, running, start, stop;
    };
    for (const Case c : {Case{false, false, false, false}, Case{false, true, true, false},
                         Case{true, true, false, true}, Case{true, false, false, false}}) {
        const TrayMenuEnabling enabling = TrayMenuItemsEnabled(c.watching, c.running);
        EXPECT_EQ(enabling.startWatching, c.start) << c.watching << c.running;
        EXPECT_EQ(enabling.stopWatching, c.stop) << c.watching << c.running;
    }
}

}  // namespace quendra::app

#include "main/tray_icon.h"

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

TEST(TrayIcon, TimeOutsAreRetriedThroughModify) {
    int waits = 0, messages = 0;
    TrayRetry retry{5000, [&](int ms) { waits += ms; }, [&] { ++messages; }};
    bool shown = false;

    ScriptedShell direct;
    direct.addAnswers = {std::nullopt};
    EXPECT_TRUE(AddTrayIcon(direct, shown, retry));
    EXPECT_EQ(waits, 0);

    // A time-out, then the shell turns out to have added it after all.
    ScriptedShell late;
    late.addAnswers = {1460u};
    late.modifyAnswers = {true};
    EXPECT_TRUE(AddTrayIcon(late, shown, retry));
    EXPECT_EQ(waits, 5000);

    // A failure without an error code and a time-out, each retried, then added.
    ScriptedShell busy;
    busy.addAnswers = {0u, 1460u, std::nullopt};
    busy.modifyAnswers = {false, false};
    waits = 0;
    EXPECT_TRUE(AddTrayIcon(busy, shown, retry));
    EXPECT_EQ(busy.adds, 3);
    EXPECT_EQ(waits, 10000);
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(shown);
}

TEST(TrayIcon, OtherErrorsShowTheMessageOncePerRun) {
    int messages = 0;
    TrayRetry retry{5000, [](int) {}, [&] { ++messages; }};
    bool shown = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScriptedShell refusing;
        refusing.addAnswers = {5u};
        EXPECT_FALSE(AddTrayIcon(refusing, shown, retry));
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

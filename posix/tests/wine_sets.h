// The sets that the real QuendraRun.exe makes under Wine, once for all the tests that restore them.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posix/tests/native_harness.h"

namespace quendra::posix::test {

inline const std::string kName = "映像 テスト.bin";
inline const std::string kPassword = "秘密pass";
inline constexpr size_t kSourceBytes = 2 * 1048576 + 3;  // three pieces of 1 MiB, the last one of 3 bytes

struct SetKind {
    const char* label;
    int kind;  // -1 plain, else the cipher kind
};
inline const SetKind kKinds[] = {{"plain", -1}, {"Auto", 0}, {"Blowfish", 1}, {"Camellia", 2}};

// The sets are made once for all tests: the runner under Wine is the slow part.
class WineSets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!WineAvailable()) return;
        root_ = std::make_unique<TempDir>("セット");
        source_ = RandomBytes(kSourceBytes, 14);
        WriteFile(*root_ / kName, source_);
        for (const SetKind& kind : kKinds) {
            const std::string folder = *root_ / kind.label;
            mkdir(folder.c_str(), 0777);
            made_[kind.label] = SplitWithRunner(*root_ / kName, folder, 1, kind.kind, kPassword);
        }
    }
    static void TearDownTestSuite() { root_.reset(); }

    void SetUp() override {
        if (!WineAvailable()) GTEST_SKIP() << "no Windows build or Wine";
    }

    // A copy of a made set in a folder of the test's own.
    std::string CopyOfSet(const std::string& label) {
        EXPECT_TRUE(made_[label]) << label;
        const std::string folder = work_ / label;
        mkdir(folder.c_str(), 0777);
        for (const std::string& name : Listing(*root_ / label))
            WriteFile(folder + "/" + name, ReadFile(*root_ / label + "/" + name));
        return folder;
    }

    static inline std::unique_ptr<TempDir> root_;
    static inline std::vector<uint8_t> source_;
    static inline std::map<std::string, bool> made_;
    TempDir work_{"作業"};
};

inline std::string At(const std::string& folder, const char* suffix) {
    return folder + "/" + kName + suffix;
}

}  // namespace quendra::posix::test

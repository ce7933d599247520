// The password hand-over file and the stored password: the current per-user form, the older
// Camellia form, and what neither opens.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared/codepage.h"
#include "shared/hand_over.h"
#include "shared/password_store.h"
#include "shared/split_set.h"
#include "tests/support/test_support.h"

namespace quendra {
namespace {

namespace support = quendra::test;

void WriteLine(const std::wstring& path, const std::wstring& line) {
    const std::string bytes = WideToAnsi(line).value();
    support::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(HandOver, WrittenInTheUserFormAndReadBack) {
    support::TempFolder folder;
    ASSERT_TRUE(WritePasswordHandOver(folder.Path(), L"パスワード16文字ちょうどです!"));
    const std::wstring text = support::ReadAnsiText(folder / kHandOverFileName);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEF"), text.size() - 2);
    // Not the form anyone who knows the computer name can open.
    EXPECT_EQ(UnprotectPassword(text, ComputerKeyText().value()), L"");
    EXPECT_EQ(ReadPasswordHandOver(folder.Path()), L"パスワード16文字ちょうどです!");
}

// Runners read the file while the next command line rewrites it: every read finds a whole line of one
// of the two passwords, never nothing (which would encrypt under the empty key).
TEST(HandOver, ReadersNeverSeeTheFileBeingRewritten) {
    support::TempFolder folder;
    ASSERT_TRUE(WritePasswordHandOver(folder.Path(), L"first"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> empty{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::wstring password = ReadPasswordHandOver(folder.Path());
                if (password != L"first" && password != L"second") ++empty;
                ++reads;
                Sleep(5);  // a runner reads once, at its start
            }
        });
    }
    int failedWrites = 0;
    for (int i = 0; i < 100; ++i)
        if (!WritePasswordHandOver(folder.Path(), i % 2 ? L"first" : L"second")) ++failedWrites;
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(empty.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(failedWrites, 0);
    // Nothing of the replacements is left beside the file.
    EXPECT_EQ(support::ListFolder(folder.Path()), std::vector<std::wstring>{kHandOverFileName});
}

TEST(HandOver, OlderFormStillAccepted) {
    support::TempFolder folder;
    WriteLine(folder / kHandOverFileName, ProtectPassword(L"old 形式", ComputerKeyText().value()) + L"\r\n");
    EXPECT_EQ(ReadPasswordHandOver(folder.Path()), L"old 形式");
}

TEST(HandOver, WhatDoesNotOpenGivesNoPassword) {
    support::TempFolder folder;
    EXPECT_EQ(ReadPasswordHandOver(folder.Path()), L"");  // no file
    const std::wstring blob = ProtectForUser(L"x");
    const std::wstring lines[] = {
        ProtectPassword(L"x", "ANOTHER-PC"),
        blob.substr(0, blob.size() - 10),
        L"not hex at all",
        L"",
    };
    for (const std::wstring& line : lines) {
        WriteLine(folder / kHandOverFileName, line + L"\r\n");
        EXPECT_EQ(ReadPasswordHandOver(folder.Path()), L"") << line;
        EXPECT_FALSE(OpenProtectedPassword(line)) << line;
    }
}

TEST(HandOver, FormsOpenThroughOneCall) {
    EXPECT_EQ(OpenProtectedPassword(ProtectForUser(L"ユーザー")).value_or(L"?"), L"ユーザー");
    EXPECT_EQ(OpenProtectedPassword(ProtectPassword(L"計算機", ComputerKeyText().value())).value_or(L"?"), L"計算機");
    EXPECT_NE(ProtectForUser(L"same"), ProtectForUser(L"same"));  // salted each time
}

}  // namespace
}  // namespace quendra

// The check list's rows and the start decision from what the checks found.
#include <gtest/gtest.h>

#include "restore/check_list.h"
#include "shared/format.h"

namespace quendra::restore {
namespace {

constexpr int64_t kGiB = 1LL << 30;

// A set that can be restored: 1 GiB of pieces, 10 GiB free on NTFS, valid information file.
CheckFacts GoodFacts() {
    // Fields not set here keep their defaults, and the cases build on that: the free-space check
    // has to be on by default for "one byte less" to refuse the start.
    CheckFacts facts;
    facts.freeBytes = 10 * kGiB;
    facts.totalSize = kGiB;
    facts.formatOk = true;
    facts.fileSystemName = L"NTFS";
    facts.pieceCount = 3;
    facts.infoState = 1;
    return facts;
}

TEST(CheckList, InitialRowsHoldQuestionMarksAndAnIdeographicSpace) {
    // Each row is one line of text: state, name and detail with tabs between them, then CR LF.
    // Before the checks the details are empty.
    const CheckRows rows = InitialCheckRows();
    EXPECT_EQ(CheckRowsText(rows),
              L"？\t空き容量検査\t\r\n？\tフォーマット検査\t\r\n？\t書込権限検査\t\r\n？\t分割ファイル検査\t\r\n"
              L"？\t復元ファイル検査\t\r\n？\t復元情報ファイル\t\r\n\u3000\t暗号化ファイル\t\r\n"
              L"？\tリカバリファイル\t\r\n");
}

TEST(CheckList, AGoodSetShowsEveryRowAndMayStart) {
    // Without a password file the encryption row has an empty state, so its line begins with the
    // tab. The sizes show three digits: 10 GiB as 10.0 GB, 1 GiB as 1.00 GB.
    const CheckOutcome outcome = EvaluateChecks(GoodFacts());
    EXPECT_TRUE(outcome.mayStart);
    EXPECT_EQ(CheckRowsText(outcome.rows),
              L"○\t空き容量検査\t10.0 GB\r\n○\tフォーマット検査\tNTFS\r\n"
                  L"－\t書込権限検査\t未対応\r\n○\t分割ファイル検査\t1.00 GB\r\n"
                  L"○\t復元ファイル検査\t\r\n○\t復元情報ファイル\tあり\r\n\t暗号化ファイル\tなし\r\n"
                  L"－\tリカバリファイル\tなし\r\n");
}

// One change to the good facts and what it should lead to. The row is a zero-based index into the
// outcome's rows, and label names the case in failures and in the test's name.
struct Case {
    const char* label;
    void (*change)(CheckFacts&);
    size_t row;
    const wchar_t* state;
    const wchar_t* detail;
    bool mayStart;
};

class CheckListCase : public ::testing::TestWithParam<Case> {};

// Only the named row is compared, so a change that shows in several rows needs a case for each, as
// the unknown volume has for rows 1 and 4.
TEST_P(CheckListCase, ChangesItsRowAndTheDecision) {
    const Case& c = GetParam();
    CheckFacts facts = GoodFacts();
    c.change(facts);
    const CheckOutcome outcome = EvaluateChecks(facts);
    EXPECT_EQ(outcome.rows[c.row].state, c.state) << c.label;
    EXPECT_EQ(outcome.rows[c.row].detail, c.detail) << c.label;
    EXPECT_EQ(outcome.mayStart, c.mayStart) << c.label;
}

// The first two cases fix the space limit at the total size plus 1024 bytes: with 1 GiB of pieces,
// 1 GiB + 1024 may start and 1 GiB + 1023 may not, though both show 1.00 GB. In the recovery facts
// the last two numbers are the blocks needed and available, so {Short, 2, 12, 9} reads as 12
// needed and 9 available.
INSTANTIATE_TEST_SUITE_P(
    Facts, CheckListCase,
    ::testing::Values(
        Case{"free space exactly the size plus 1024", [](CheckFacts& f) { f.freeBytes = kGiB + 1024; }, 0, L"○",
             L"1.00 GB", true},
        Case{"one byte less", [](CheckFacts& f) { f.freeBytes = kGiB + 1023; }, 0, L"×", L"1.00 GB", false},
        Case{"too little space, free-space check off",
             [](CheckFacts& f) {
                 // The row still shows the shortage; with the check off it just no longer stops
                 // the start.
                 f.freeBytes = 999;
                 f.checkFreeSpace = false;
             },
             0, L"×", L"999 B", true},
        Case{"drive without a volume: free space unknown",
             [](CheckFacts& f) {
                 // Unknown free space together with a failed format check refuses the start even
                 // with the space check off. The failed format check alone, with free space known,
                 // does not, as the FAT case shows.
                 f.freeBytes = -1;
                 f.formatOk = false;
                 f.checkFreeSpace = false;
             },
             0, L"×", L"不明", false},
        Case{"unknown volume: format row", [](CheckFacts& f) { f.freeBytes = -1, f.formatOk = false; }, 1, L"×",
             L"不明", false},
        Case{"unknown volume: restore file row", [](CheckFacts& f) { f.freeBytes = -1, f.formatOk = false; }, 4, L"×",
             L"不明", false},
        Case{"FAT refuses over 4 GB but there is free space", [](CheckFacts& f) { f.formatOk = false; }, 1, L"○",
             L"不明", true},
        Case{"FAT32 accepts", [](CheckFacts& f) { f.fileSystemName = L"FAT32"; }, 1, L"○", L"FAT32", true},
        Case{"no split file", [](CheckFacts& f) { f.pieceCount = 0; }, 3, L"×", L"1.00 GB", false},
        Case{"restore file exists: the procedure asks", [](CheckFacts& f) { f.restoreFileExists = true; }, 4, L"×",
             L"既存", true},
        Case{"invalid information file", [](CheckFacts& f) { f.infoState = -1; }, 5, L"×", L"エラー", true},
        Case{"no information file", [](CheckFacts& f) { f.infoState = 0; }, 5, L"－", L"なし", true},
        Case{"encrypted, password wrong", [](CheckFacts& f) { f.passwordFileExists = true; }, 6, L"×", L"あり",
             false},
        Case{"encrypted, password right",
             [](CheckFacts& f) {
                 // A password file alone gives × and blocks the start, so both flags are needed
                 // for ○.
                 f.passwordFileExists = true;
                 f.passwordMatched = true;
             },
             6, L"○", L"あり", true},
        Case{"row 2 never changes", [](CheckFacts& f) { f.freeBytes = -1; }, 2, L"－", L"未対応", false},
        Case{"recovery files with nothing to rebuild",
             [](CheckFacts& f) { f.recovery.state = RecoveryFacts::State::Sound; }, 7, L"○", L"あり", true},
        Case{"recovery files that rebuild two files",
             [](CheckFacts& f) { f.recovery = {RecoveryFacts::State::Repairable, 2, 2, 3}; }, 7, L"○",
             L"あり (2 個を修復)", true},
        // The procedure refuses with the counts; the row only tells them beforehand.
        Case{"too little recovery data",
             [](CheckFacts& f) { f.recovery = {RecoveryFacts::State::Short, 2, 12, 9}; }, 7, L"×",
             L"不足 (必要 12 個, 使用可能 9 個)", true},
        Case{"unreadable recovery files",
             [](CheckFacts& f) { f.recovery.state = RecoveryFacts::State::Unreadable; }, 7, L"×", L"エラー", true}),
    [](const auto& info) {
        // GoogleTest names take only letters, digits and underscores, so "one byte less" becomes
        // one_byte_less. Labels have to stay distinct after this replacement, as duplicate names
        // are refused.
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
}  // namespace quendra::restore

// What the recovery files foresee from the set's names and sizes, and what a repair's reading found.
#include <gtest/gtest.h>

#include "restore/recovery_outlook.h"

namespace quendra::restore {
namespace {

using State = RecoveryFacts::State;

// Three pieces of 1000 bytes (one slice each), a last one of 300, and an information file of 40,
// in slices of 1000 bytes; two recovery slices.
Par2Set FourPiecesAndInfo() {
    Par2Set set;
    set.sliceSize = 1000;
    for (const int64_t size : {1000, 1000, 1000, 300, 40}) {
        Par2File file;
        file.size = size;
        file.slices.resize(1);
        set.files.push_back(file);
    }
    set.recovery.resize(2);
    return set;
}

TEST(RecoveryOutlook, ForeseenFromNamesAndSizes) {
    struct Case {
        const char* label;
        std::vector<int64_t> sizes;
        State state;
        size_t rebuilt;
        size_t needed;
    } cases[] = {
        {"all there", {1000, 1000, 1000, 300, 40}, State::Sound, 0, 0},
        {"a piece missing", {1000, -1, 1000, 300, 40}, State::Repairable, 1, 1},
        {"the last piece cut short", {1000, 1000, 1000, 299, 40}, State::Repairable, 1, 1},
        // Its bytes may all be sound; a repair still writes it at its size.
        {"a piece grown", {1000, 1000, 1000, 301, 40}, State::Repairable, 1, 0},
        {"a piece and the information file missing", {-1, 1000, 1000, 300, -1}, State::Repairable, 2, 2},
        {"three gone, recovery for two", {-1, -1, 1000, 0, 40}, State::Short, 3, 3},
    };
    const Par2Set set = FourPiecesAndInfo();
    const std::vector<bool> setFiles(5, true);
    for (const Case& c : cases) {
        const RecoveryFacts facts = ForeseeRepair(set, c.sizes, setFiles);
        EXPECT_EQ(facts.state, c.state) << c.label;
        EXPECT_EQ(facts.rebuilt, c.rebuilt) << c.label;
        EXPECT_EQ(facts.needed, c.needed) << c.label;
        EXPECT_EQ(facts.available, 2u) << c.label;
    }
}

TEST(RecoveryOutlook, SlicesBeyondAFilesBytesAreNeededAndOtherFilesAreNotCounted) {
    Par2Set set;
    set.sliceSize = 100;
    Par2File piece;
    piece.size = 450;
    piece.slices.resize(5);
    Par2File stranger;  // a file `par2 create` was given beside the set
    stranger.size = 100;
    stranger.slices.resize(1);
    set.files = {piece, stranger};
    set.recovery.resize(3);
    const RecoveryFacts facts = ForeseeRepair(set, {250, -1}, {true, false});
    EXPECT_EQ(facts.needed, 4u) << "slices 2 to 4 of the piece and the stranger's one";
    EXPECT_EQ(facts.rebuilt, 1u);
    EXPECT_EQ(facts.state, State::Short);
}

TEST(RecoveryOutlook, ARepairsFindingsCountTheSetsFilesItRebuilds) {
    Par2Verdict verdict;
    verdict.files = {Par2FileState::Sound, Par2FileState::Damaged, Par2FileState::Missing, Par2FileState::Damaged};
    verdict.needed = 3;
    verdict.available = 3;
    const RecoveryFacts facts = FoundRepair(verdict, {true, true, true, false});
    EXPECT_EQ(facts.state, State::Repairable);
    EXPECT_EQ(facts.rebuilt, 2u);
    verdict.available = 2;
    EXPECT_EQ(FoundRepair(verdict, {true, true, true, false}).state, State::Short);
}

}  // namespace
}  // namespace quendra::restore

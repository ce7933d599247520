// What the PAR2 recovery files beside a set can do for it, in the terms the check list shows:
// foreseen from the files' names and sizes alone when the dialog opens (reading a whole set from a
// disc would hold the dialog up), and as a repair found it once a run has read the set's data.
// Portable: the files come in as their description and their sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/par2_repair.h"
#include "shared/par2_set.h"

namespace quendra::restore {

struct RecoveryFacts {
    enum class State {
        None,        // no recovery file beside the set
        Unreadable,  // recovery files, but no set could be read from them
        Sound,       // nothing to rebuild
        Repairable,  // `rebuilt` files of the set are rebuilt before the join
        Short,       // more recovery slices are needed than there are
    };
    State state = State::None;
    size_t rebuilt = 0;
    size_t needed = 0;     // recovery slices a repair needs
    size_t available = 0;  // recovery slices there are
};

// sizes: one per file of the set, -1 for a file not found. setFiles: whether a repair writes that
// file (the set's own files; the others are rebuilt only as far as the rest needs them). A file of
// the wrong size needs at least the slices its bytes do not reach; a file's damage inside its bytes
// is not seen here, so `needed` is the least a repair will need.
RecoveryFacts ForeseeRepair(const Par2Set& set, const std::vector<int64_t>& sizes, const std::vector<bool>& setFiles);

// The same from a repair's reading of the data.
RecoveryFacts FoundRepair(const Par2Verdict& verdict, const std::vector<bool>& setFiles);

}  // namespace quendra::restore

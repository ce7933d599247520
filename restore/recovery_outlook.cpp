/*
 * Turns a recovery set into counts of files to rebuild and of slices needed and available, either
 * from file sizes alone or from a repair's verdict. Both ways end in Judged, which picks the
 * state.
 */
#include "restore/recovery_outlook.h"

#include <algorithm>

namespace quendra::restore {

namespace {

RecoveryFacts Judged(size_t rebuilt, size_t needed, size_t available) {
    RecoveryFacts facts;
    facts.rebuilt = rebuilt;
    facts.needed = needed;
    facts.available = available;
    // Short is tested first: needing 3 slices with 2 available is Short, whatever the number of
    // rebuilt files.
    facts.state = needed > available ? RecoveryFacts::State::Short
                  : rebuilt > 0      ? RecoveryFacts::State::Repairable
                                     : RecoveryFacts::State::Sound;
    return facts;
}

}  // namespace

RecoveryFacts ForeseeRepair(const Par2Set& set, const std::vector<int64_t>& sizes, const std::vector<bool>& setFiles) {
    size_t rebuilt = 0;
    size_t needed = 0;
    for (size_t i = 0; i < set.files.size(); ++i) {
        const Par2File& file = set.files[i];
        const int64_t found = i < sizes.size() ? sizes[i] : -1;
        if (found == file.size) continue;
        if (i < setFiles.size() && setFiles[i]) ++rebuilt;
        for (size_t slice = 0; slice < file.slices.size(); ++slice) {
            // The last slice may reach less far than a full one. With slices of 100, a size of 250
            // and 120 bytes found, the ends are 100, 200 and 250, so two slices are needed.
            const int64_t end = std::min(static_cast<int64_t>(slice + 1) * set.sliceSize, file.size);
            if (found < end) ++needed;
        }
    }
    return Judged(rebuilt, needed, set.recovery.size());
}

RecoveryFacts FoundRepair(const Par2Verdict& verdict, const std::vector<bool>& setFiles) {
    size_t rebuilt = 0;
    for (size_t i = 0; i < verdict.files.size(); ++i) {
        if (verdict.files[i] != Par2FileState::Sound && i < setFiles.size() && setFiles[i]) ++rebuilt;
    }
    return Judged(rebuilt, verdict.needed, verdict.available);
}

}  // namespace quendra::restore

// Repair with a PAR2 recovery set: which slices of the set's files are sound, how many recovery
// slices a repair needs and how many there are, and the rebuilding of the damaged or missing files
// as whole new files. The files come in and go out through an interface; the set's own files are
// only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/par2_set.h"

namespace quendra {

class Par2RepairIo {
public:
    virtual ~Par2RepairIo() = default;
    // The size of the set's file index as found, -1 when there is none.
    virtual int64_t FileSize(size_t index) = 0;
    // Up to length bytes of that file from offset on; fewer only at its end, -1 on failure.
    virtual int64_t ReadFile(size_t index, int64_t offset, uint8_t* buffer, size_t length) = 0;
    virtual int64_t ReadRecovery(size_t source, int64_t offset, uint8_t* buffer, size_t length) = 0;
    // Part of the rebuilt file index; the parts cover it from 0 to its size. False on failure.
    virtual bool WriteRebuilt(size_t index, int64_t offset, const uint8_t* bytes, size_t length) = 0;
};

enum class Par2FileState { Sound, Damaged, Missing };

struct Par2Verdict {
    std::vector<Par2FileState> files;        // one per file of the set
    std::vector<std::vector<bool>> goodSlices;  // per file, per slice
    size_t needed = 0;      // recovery slices for the bad ones
    size_t available = 0;   // sound recovery slices of the set
    // Every file found whole, at its size and with every slice sound.
    bool AllSound() const;
};

// Reads every file of the set found and checks each slice against its MD5 and CRC-32. A pool task
// that throws (no memory) has its exception thrown here.
Par2Verdict CheckPar2Files(const Par2Set& set, Par2RepairIo& io);

enum class Par2RebuildResult { Rebuilt, ReadFailed, WriteFailed, Unsolvable };

// Writes every file that is not sound, needing verdict.needed <= verdict.available.
Par2RebuildResult RebuildPar2Files(const Par2Set& set, const Par2Verdict& verdict, Par2RepairIo& io);

}  // namespace quendra

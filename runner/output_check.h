// The verification of one output file: read back, decrypted, and compared with its share of the
// source in ranges on several threads at once, each range a run of the shared block pipeline over
// the run's own buffers. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/transfer_pipeline.h"

namespace quendra::runner {

struct OutputCheck {
    PositionedSource& source;
    PositionedSource& output;
    std::int64_t sourceOffset;  // of the output's share
    std::int64_t shareBytes;    // fewer are compared when the source ends before
    const PieceSettings& settings;
    const TransferFlags& flags;
    TransferProgress& progress;
    SplitDataCipher* cipher;  // null without encryption
    SplitDataKeys& keys;      // scheduled, with encryption
    std::int32_t slotBytes;
    // Pairs of slots of slotBytes each: the source's in the first buffer, the output's at the same
    // place of the second.
    std::uint8_t* sourceSlots;
    std::uint8_t* storedSlots;
    std::size_t pairs;
    std::size_t mostRanges;
};

PieceResult CheckOutput(const OutputCheck& check);

}  // namespace quendra::runner

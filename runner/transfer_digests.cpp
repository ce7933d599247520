// The digests of plain data taken from the lanes' slots in order, beside the writers: the source's
// on one thread, the pieces' on another.
#include "runner/transfer_lanes.h"

namespace quendra::runner {

// Plain data only: a slot's stored bytes are its plain bytes.
bool TransferPipeline::FollowSlots(Reading& reading, bool Slot::*pending, const SlotTaker& take) {
    std::vector<size_t> slotIndex(reading.laneCount, 0);
    for (size_t output = 0; output < reading.outputCount; ++output) {
        const size_t laneIndex = output % reading.laneCount;
        Lane& lane = reading.lanes[laneIndex];
        for (bool last = false; !last;) {
            Slot& slot = *lane.slots[slotIndex[laneIndex]];
            std::unique_lock lock(lane.mutex);
            while (!(slot.*pending) && lane.readerRunning && !lane.stop && !Cancelled(reading.flags)) {
                lane.changed.wait_for(lock, kPollStep);
            }
            if (!(slot.*pending)) return false;
            const std::int32_t length = slot.length;
            last = slot.last;
            lock.unlock();
            take(output, slot.data, length, last);
            lock.lock();
            slot.*pending = false;
            lane.changed.notify_all();
            slotIndex[laneIndex] = (slotIndex[laneIndex] + 1) % lane.slots.size();
        }
    }
    return true;
}

void TransferPipeline::DigestSlots(Reading& reading) {
    Sha256& hash = reading.digesterHash;
    const bool whole = FollowSlots(reading, &Slot::digestPending,
                                   [&](size_t output, const std::uint8_t* data, std::int32_t length, bool last) {
                                       hash.Update(data, static_cast<size_t>(length));
                                       if (output == 0 && last) PublishPieceDigest(reading, 0, Sha256(hash).Final());
                                   });
    if (whole) reading.digesterResult = hash.Final();
}

void TransferPipeline::DigestPieces(Reading& reading) {
    Sha256 hash;
    FollowSlots(reading, &Slot::piecePending,
                [&](size_t output, const std::uint8_t* data, std::int32_t length, bool last) {
                    if (output == 0) return;  // the source's thread has it
                    hash.Update(data, static_cast<size_t>(length));
                    if (last) PublishPieceDigest(reading, output, hash.Final());
                });
}

std::optional<Sha256Digest> TransferPipeline::AwaitPieceDigest(size_t index, PieceResult* failure) {
    Reading& reading = *reading_;
    std::unique_lock lock(reading.piecesMutex);
    for (;;) {
        if (reading.pieceDigests[index]) return *reading.pieceDigests[index];
        const bool ended = index == 0 ? reading.digesterEnded : reading.pieceDigesterEnded;
        if (ended || Cancelled(reading.flags)) {
            *failure = reading.digestFailure;
            return std::nullopt;
        }
        reading.piecesChanged.wait_for(lock, kPollStep);
    }
}

}  // namespace quendra::runner

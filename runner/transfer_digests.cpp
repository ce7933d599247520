// The digests taken from the lanes' slots in order, beside the writers: the source's on one thread,
// which also hands each encrypted slot to the cipher, the pieces' on another, which finishes it.
#include "runner/transfer_lanes.h"

namespace quendra::runner {

bool TransferPipeline::FollowSlots(Reading& reading, bool Slot::*pending, const SlotTaker& take,
                                   bool Slot::*earlier) {
    std::vector<size_t> slotIndex(reading.laneCount, 0);
    for (size_t output = 0; output < reading.outputCount; ++output) {
        const size_t laneIndex = output % reading.laneCount;
        Lane& lane = reading.lanes[laneIndex];
        for (bool last = false; !last;) {
            Slot& slot = *lane.slots[slotIndex[laneIndex]];
            std::unique_lock lock(lane.mutex);
            const auto ready = [&] { return slot.*pending && (earlier == nullptr || !(slot.*earlier)); };
            // An earlier stage that ended leaves its flag set: the lane is stopped then.
            while (!ready() && (lane.readerRunning || slot.*pending) && !lane.stop && !Cancelled(reading.flags)) {
                lane.changed.wait_for(lock, kPollStep);
            }
            if (!ready()) return false;
            const std::int32_t length = slot.length;
            last = slot.last;
            lock.unlock();
            take(output, slot, length, last);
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
    const PieceSettings& settings = reading.settings;
    size_t cipherOutput = reading.outputCount;
    int alternation = 0;
    const bool whole = FollowSlots(reading, &Slot::digestPending,
                                   [&](size_t output, Slot& slot, std::int32_t length, bool last) {
                                       hash.Update(slot.data, static_cast<size_t>(length));
                                       if (reading.cipher == nullptr) {
                                           // Plain: the first piece's stored bytes are the source's first bytes.
                                           if (output == 0 && last)
                                               PublishPieceDigest(reading, 0, Sha256(hash).Final());
                                           return;
                                       }
                                       // Every output file starts the Auto alternation again.
                                       if (output != cipherOutput) {
                                           cipherOutput = output;
                                           alternation = 0;
                                       }
                                       slot.length = reading.cipher->Start(slot.pass, slot.data, length, true,
                                                                           settings.kind, keys_, alternation,
                                                                           settings.checksum);
                                   });
    if (whole) reading.digesterResult = hash.Final();
}

void TransferPipeline::DigestPieces(Reading& reading) {
    Sha256 hash;
    SplitDataCipher* cipher = reading.cipher;
    FollowSlots(
        reading, &Slot::piecePending,
        [&](size_t output, Slot& slot, std::int32_t length, bool last) {
            if (cipher != nullptr) {
                slot.checksum = cipher->Finish(slot.pass);
            } else if (output == 0) {
                return;  // the source's thread has it
            }
            hash.Update(slot.data, static_cast<size_t>(length));
            if (last) PublishPieceDigest(reading, output, hash.Final());
        },
        cipher != nullptr ? &Slot::digestPending : nullptr);
}

std::optional<Sha256Digest> TransferPipeline::AwaitPieceDigest(size_t index, PieceResult* failure) {
    Reading& reading = *reading_;
    std::unique_lock lock(reading.piecesMutex);
    for (;;) {
        if (reading.pieceDigests[index]) return *reading.pieceDigests[index];
        // The first piece of plain data has its digest from the source's thread.
        const bool ended = index == 0 && reading.cipher == nullptr ? reading.digesterEnded : reading.pieceDigesterEnded;
        if (ended || Cancelled(reading.flags)) {
            *failure = reading.digestFailure;
            return std::nullopt;
        }
        reading.piecesChanged.wait_for(lock, kPollStep);
    }
}

}  // namespace quendra::runner

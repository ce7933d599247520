#include "runner/output_check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "runner/split_job.h"
#include "shared/block_pipeline.h"
#include "shared/thread_start.h"

namespace quendra::runner {

namespace {

enum Where : int { kFileFailure = 1, kDiffers };

void FailOnce(PieceResult& result, std::int32_t status, const std::wstring& text) {
    if (result.failed) return;
    result.failed = true;
    result.status = status;
    result.error = text;
}

// A run of the output's slots, compared with the pairs of slots firstPair onwards.
struct Range {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::size_t firstPair = 0;
    std::size_t pairCount = 0;
    PieceResult result;
};

// What the ranges of one output share: the earliest range that failed stops the ones after it,
// while the ones before it go on, so that the failure reported is the one that comparing in order
// would have met first.
struct Ranges {
    const OutputCheck& check;
    std::atomic<std::size_t> firstFailed{SIZE_MAX};
    std::atomic<bool> cancelled{false};
};

class RangeFlags : public PipelineFlags {
public:
    RangeFlags(Ranges& ranges, std::size_t index) : ranges_(ranges), index_(index) {}
    bool Cancelled() const override {
        if (ranges_.check.flags.cancel.load(std::memory_order_acquire)) {
            ranges_.cancelled = true;
            return true;
        }
        return ranges_.firstFailed.load(std::memory_order_acquire) < index_;
    }
    bool Paused() const override { return ranges_.check.flags.paused.load(std::memory_order_acquire); }

private:
    Ranges& ranges_;
    std::size_t index_;
};

// The source's slot into other, the output's into data.
class RangeStages : public BlockStages {
public:
    RangeStages(const OutputCheck& check, Range& range) : check_(check), range_(range), ended_(range.length <= 0) {}

    bool Read(PipelineBlock& block, StageStatus& status) override {
        if (ended_) return false;
        try {
            const std::int32_t slotBytes = check_.slotBytes;
            // An Auto chunk's cipher follows the first plain byte of the chunk before it; a range that
            // starts inside the output takes it from the source, as the chunk before decrypts to it.
            if (done_ == 0 && check_.cipher != nullptr && check_.settings.kind == CipherKind::Auto &&
                range_.start > 0) {
                std::uint8_t before = 0;
                check_.source.ReadAt(check_.sourceOffset + range_.start - kAutoChunk, &before, 1);
                block.alternation = before & 1;
            }
            const auto requestLength =
                static_cast<std::int32_t>(std::min<std::int64_t>(slotBytes, range_.length - done_));
            const std::int32_t n =
                check_.source.ReadAt(check_.sourceOffset + range_.start + done_, block.other, requestLength);
            range_.result.pieceBytes += n;
            // A short output must not be compared with what an earlier slot left in the buffer.
            const std::int32_t got = check_.output.ReadAt(range_.start + done_, block.data, slotBytes);
            const std::int32_t decrypted = std::min(slotBytes, n + kAutoChunk);
            if (got < decrypted) std::memset(block.data + got, 0, static_cast<std::size_t>(decrypted - got));
            block.first = done_ == 0;
            block.length = n;
            block.otherLength = n;
            done_ += n;
            block.last = ended_ = n < requestLength || done_ >= range_.length;
        } catch (...) {
            failure_ = CurrentFailure();
            status = StageStatus::Failed(0, kFileFailure);
        }
        return true;
    }

    StageStatus Consume(PipelineBlock& block) override {
        if (std::memcmp(block.data, block.other, static_cast<std::size_t>(block.otherLength)) != 0)
            return StageStatus::Failed(0, kDiffers);
        check_.progress.Step(static_cast<std::int32_t>(block.otherLength / kMegabyte));
        return StageStatus::Done();
    }

    // The reader's failure, once the run is through.
    const PieceResult& ReadFailure() const { return failure_; }

private:
    const OutputCheck& check_;
    Range& range_;
    std::int64_t done_ = 0;
    bool ended_;
    PieceResult failure_;
};

void CompareRange(Ranges& ranges, std::size_t index, Range& range) {
    const OutputCheck& check = ranges.check;
    PieceResult& result = range.result;
    try {
        BlockPipelineSettings settings;
        settings.blockBytes = check.slotBytes;
        settings.pairs = true;
        if (check.cipher != nullptr) {
            settings.cipher = BlockCipher::Decrypt;
            settings.kind = check.settings.kind;
            settings.keys = &check.keys;
            settings.workers = check.cipher;
        }
        for (std::size_t pair = range.firstPair; pair < range.firstPair + range.pairCount; ++pair) {
            const std::size_t at = pair * static_cast<std::size_t>(check.slotBytes);
            settings.dataBuffers.push_back(check.storedSlots + at);
            settings.otherBuffers.push_back(check.sourceSlots + at);
        }
        BlockPipeline pipeline(settings);
        RangeStages stages(check, range);
        RangeFlags flags(ranges, index);
        const PipelineOutcome outcome = pipeline.Run(stages, flags);
        const BlockFailure& failure = outcome.failure;
        if (failure.where == kFileFailure) {
            FailOnce(result, stages.ReadFailure().status, stages.ReadFailure().error);
        } else if (failure.where == kDiffers) {
            FailOnce(result, kStatusVerifyDifference, L"ベリファイ時に差異を発見しました");
        } else if (failure) {
            FailOnce(result, kStatusFileFailed, failure.text);
        }
    } catch (...) {
        const PieceResult failure = CurrentFailure();
        FailOnce(result, failure.status, failure.error);
    }
    if (result.failed) {
        std::size_t earliest = ranges.firstFailed.load();
        while (index < earliest && !ranges.firstFailed.compare_exchange_weak(earliest, index)) {
        }
    }
}

}  // namespace

PieceResult CheckOutput(const OutputCheck& check) {
    const std::int32_t slotBytes = check.slotBytes;
    const std::int64_t shareBytes = check.shareBytes;
    // The output's slots are dealt out in runs to as many ranges as there are pairs of slots (up to
    // mostRanges), each compared on a thread of its own.
    const std::int64_t slots = std::max<std::int64_t>(1, (shareBytes + slotBytes - 1) / slotBytes);
    const std::size_t pairs = check.pairs;
    // A range must start on an Auto chunk.
    const std::size_t rangeCount =
        slotBytes % kAutoChunk == 0 ? std::min({check.mostRanges, pairs, static_cast<std::size_t>(slots)}) : 1;
    std::vector<Range> ranges(rangeCount);
    // Where range i starts, in whole slots; the last range ends at the share's end.
    const auto boundary = [&](std::size_t i) {
        return std::min(shareBytes,
                        slots * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(rangeCount) * slotBytes);
    };
    for (std::size_t i = 0; i < rangeCount; ++i) {
        Range& range = ranges[i];
        range.start = boundary(i);
        range.length = boundary(i + 1) - range.start;
        range.firstPair = pairs * i / rangeCount;
        range.pairCount = pairs * (i + 1) / rangeCount - range.firstPair;
    }
    Ranges shared{check};
    {
        JoinedThreads threads(rangeCount);
        std::vector<std::size_t> unstarted;
        unstarted.reserve(rangeCount);
        for (std::size_t i = 1; i < rangeCount; ++i) {
            if (!threads.Start([&shared, &ranges, i] { CompareRange(shared, i, ranges[i]); })) {
                unstarted.push_back(i);  // compared on this thread instead
            }
        }
        CompareRange(shared, 0, ranges[0]);
        for (std::size_t i : unstarted) CompareRange(shared, i, ranges[i]);
    }
    if (shared.cancelled) check.progress.Reset();
    PieceResult result;
    for (const Range& range : ranges) {
        result.pieceBytes += range.result.pieceBytes;
        if (range.result.failed) FailOnce(result, range.result.status, range.result.error);
    }
    return result;
}

}  // namespace quendra::runner

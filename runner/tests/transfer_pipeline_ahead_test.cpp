// The transfer pipeline's outputs written ahead, on the lanes beside the one in turn.
#include "runner/transfer_pipeline.h"

#include <gtest/gtest.h>

#include <thread>

#include "runner/tests/transfer_pipeline_support.h"

namespace quendra::runner::pipeline_test {
namespace {

// Two outputs of one source; the promise is kept when the second is first written.
struct TwoOutputs {
    explicit TwoOutputs(const std::vector<std::uint8_t>& source) : reader(source) {
        pipeline.ReserveBuffers(kBuffer);
        KeepAtFirstWrite(second, secondWritten);
    }
    TransferPipeline pipeline;
    Flags flags;
    CountingProgress progress;
    MemorySource reader;
    MemorySink first, second;
    std::promise<void> secondWritten;
};

// The next outputs are written ahead, one on each lane beside the one in turn: here the first output's
// flush waits until the last output ahead has data, which it could not do if they were written one
// after the other. Two slots of a buffer's size make two lanes, four half slots four, eight eight
// (without the digests, which take fewer lanes with more slots each).
TEST(TransferPipeline, OutputsAreWrittenAtOnceOnEveryLane) {
    for (const auto& [slotBytes, lanes] : {std::pair{0, size_t{2}}, {2048, size_t{4}}, {1024, size_t{8}}}) {
        SCOPED_TRACE(lanes);
        const std::int64_t split = 2 * kBuffer;
        const auto source = Pattern(static_cast<size_t>(split * static_cast<std::int64_t>(lanes)) - 5);
        TransferPipeline pipeline(slotBytes);
        pipeline.ReserveBuffers(kBuffer);
        Flags flags;
        MemorySource reader(source);
        std::deque<MemorySink> sinks(lanes);
        std::promise<void> lastWritten;
        KeepAtFirstWrite(sinks.back(), lastWritten);
        bool overlapped = false;
        sinks.front().atFlush_ = [&] {
            overlapped = lastWritten.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        };
        {
            CountingProgress progress;
            PieceSettings settings = Settings(split);
            settings.checksum = false;
            const SourceReading reading(pipeline, reader, settings, flags.Get(),
                                        static_cast<std::int64_t>(source.size()));
            ASSERT_EQ(pipeline.MostAhead(), lanes - 1);
            for (size_t step = 1; step < lanes; ++step) pipeline.WriteAhead(OpenInto(sinks[step]), progress, step);
            for (MemorySink& sink : sinks) EXPECT_FALSE(pipeline.WritePiece(OpenInto(sink), progress).failed);
        }
        EXPECT_TRUE(overlapped);
        std::vector<std::uint8_t> joined;
        for (const MemorySink& sink : sinks) {
            EXPECT_TRUE(sink.closed_);
            EXPECT_FALSE(sink.removed_);
            EXPECT_EQ(sink.flushes_, 1);
            joined.insert(joined.end(), sink.bytes_.begin(), sink.bytes_.end());
        }
        EXPECT_EQ(joined, source);
    }
}

// An output that cannot be flushed fails with the system's text; the output written ahead beside it,
// whose turn does not come, is removed as the reading ends.
TEST(TransferPipeline, AFlushFailureEndsTheOutputAndTheOneAheadGoes) {
    const auto source = Pattern(6 * kBuffer);
    TwoOutputs run(source);
    auto& [pipeline, flags, progress, reader, first, second, secondWritten] = run;
    first.atFlush_ = [&] {
        secondWritten.get_future().wait();
        throw FileError(1117, L"I/O デバイス エラーです。");
    };
    {
        const SourceReading reading(pipeline, reader, Settings(2 * kBuffer), flags.Get(), 6 * kBuffer);
        pipeline.WriteAhead(OpenInto(second), progress);
        const PieceResult failed = pipeline.WritePiece(OpenInto(first), progress);
        EXPECT_TRUE(failed.failed);
        EXPECT_EQ(failed.status, kStatusFileFailed);
        EXPECT_EQ(failed.error, L"I/O デバイス エラーです。");
        EXPECT_TRUE(first.closed_);
        EXPECT_FALSE(first.removed_);
    }
    EXPECT_TRUE(second.removed_);
}

// An output written ahead has all its data written while the output before it is never taken: its
// piece digest, which follows that output's, cannot come, and the end of the reading ends its wait;
// having no turn, it is removed.
TEST(TransferPipeline, AnOutputAheadWaitingForItsDigestGoesWhenTheReadingEnds) {
    // The first output has twice the slots of its lane, whose reader stops once they are full; the
    // second, the last, fits in one slot.
    const auto source = Pattern(2 * kBuffer + 1000);
    TransferPipeline pipeline(1024);
    pipeline.ReserveBuffers(kBuffer);
    Flags flags;
    MemorySource reader(source);
    MemorySink second;
    std::promise<void> secondWhole;
    second.atWrite_ = [&] {
        if (second.bytes_.size() == 1000) secondWhole.set_value();
    };
    CountingProgress total;
    {
        const SourceReading reading(pipeline, reader, Settings(2 * kBuffer), flags.Get(), 2 * kBuffer + 1000);
        ASSERT_EQ(pipeline.MostAhead(), 1u);
        pipeline.WriteAhead(OpenInto(second), total);
        secondWhole.get_future().wait();
    }
    EXPECT_TRUE(second.removed_);
    EXPECT_EQ(second.flushes_, 0);
}

// The file bars show the outputs one after the other: an output written ahead holds its file bar's
// steps until its turn, then hands them on at once; the run's bar moves as its data are written.
// Without the digests: with them an output ahead cannot end before the source's digest has taken
// the outputs before it, which here are not taken at all until it has ended.
TEST(TransferPipeline, AnOutputWrittenAheadMovesItsFileBarAtItsTurn) {
    constexpr std::int32_t kMiB = 1024 * 1024;
    const auto source = Pattern(4 * kMiB, 13);
    TransferPipeline pipeline;
    pipeline.ReserveBuffers(kMiB);
    Flags flags;
    MemorySource reader(source);
    MemorySink first, second;
    std::promise<void> secondFlushed;
    second.atFlush_ = [&] { secondFlushed.set_value(); };
    auto settings = Settings(2 * kMiB);
    settings.bufferBytes = kMiB;
    settings.checksum = false;
    CountingProgress total;
    const SourceReading reading(pipeline, reader, settings, flags.Get(), 4 * kMiB);
    pipeline.WriteAhead(OpenInto(second), total);
    secondFlushed.get_future().wait();
    EXPECT_EQ(total.steps_, 0);
    EXPECT_EQ(total.totalSteps_, 2);
    CountingProgress firstBars, secondBars;
    EXPECT_FALSE(pipeline.WritePiece(OpenInto(first), firstBars).failed);
    EXPECT_EQ(firstBars.steps_, 2);
    EXPECT_EQ(firstBars.totalSteps_, 2);
    EXPECT_FALSE(pipeline.WritePiece(OpenInto(second), secondBars).failed);
    EXPECT_EQ(secondBars.steps_, 2);
    EXPECT_EQ(secondBars.totalSteps_, 0);
    EXPECT_EQ(second.bytes_, std::vector<std::uint8_t>(source.begin() + 2 * kMiB, source.end()));
}

}  // namespace
}  // namespace quendra::runner::pipeline_test

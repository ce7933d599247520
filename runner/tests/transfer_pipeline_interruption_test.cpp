// The transfer pipeline paused, cancelled or failing: how its stages stop, and what each leaves.
#include "runner/transfer_pipeline.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "shared/tests/refusing_thread_start.h"

#include "runner/tests/transfer_pipeline_support.h"

namespace quendra::runner::pipeline_test {
namespace {

// A source that holds the run at a fixed read: the test acts on the flags from inside that read.
class HoldingSource : public MemorySource {
public:
    HoldingSource(const std::vector<std::uint8_t>& bytes, int holdAt, std::function<void()> atHold)
        : MemorySource(bytes), holdAt_(holdAt), atHold_(std::move(atHold)) {}
    std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) override {
        if (reads_.fetch_add(1) + 1 == holdAt_) atHold_();
        return MemorySource::ReadAt(offset, buffer, length);
    }
    std::atomic<int> reads_{0};

private:
    int holdAt_;
    std::function<void()> atHold_;
};

// A source whose read number holdAt pauses the run, as the dialog's button would meanwhile.
struct PausingSource {
    PausingSource(const std::vector<std::uint8_t>& bytes, int holdAt)
        : reader(bytes, holdAt, [this] {
              flags.paused = true;
              paused.set_value();
          }) {}
    Flags flags;
    std::promise<void> paused;
    HoldingSource reader;
};

TEST(TransferPipeline, PauseStopsTheStagesBetweenSlots) {
    const auto source = Pattern(40 * 1024, 21);
    TransferPipeline pipeline(1024, 3);
    pipeline.ReserveBuffers(kBuffer);
    PausingSource pausing(source, 5);
    Flags& flags = pausing.flags;
    HoldingSource& reader = pausing.reader;
    std::promise<void>& paused = pausing.paused;
    MemorySink sink;
    CountingProgress progress;
    std::thread run([&] {
        const SourceReading reading(pipeline, reader, Settings(40 * 1024, true, CipherKind::Auto), flags.Get(),
                                    40 * 1024);
        const PieceResult result = pipeline.WritePiece(OpenInto(sink), progress);
        EXPECT_FALSE(result.failed);
    });
    paused.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The read that saw the pause finishes; no further read starts while paused.
    EXPECT_EQ(reader.reads_.load(), 5);
    flags.paused = false;
    run.join();
    std::uint32_t checksum = 0;
    EXPECT_EQ(sink.bytes_, SerialPiece(source, 0, 40 * 1024, CipherKind::Auto, checksum));
}

TEST(TransferPipeline, CancelInTheMiddleEndsBothStagesAndResetsTheBars) {
    const auto source = Pattern(64 * 1024, 23);
    TransferPipeline pipeline(1024, 3);
    pipeline.ReserveBuffers(kBuffer);
    Flags flags;
    HoldingSource reader(source, 6, [&] { flags.cancel = true; });
    MemorySink sink;
    CountingProgress progress;
    const SourceReading reading(pipeline, reader, Settings(64 * 1024, true, CipherKind::Camellia), flags.Get(),
                                64 * 1024);
    const PieceResult result = pipeline.WritePiece(OpenInto(sink), progress);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(progress.resets_, 1);
    pipeline.EndSource();
    EXPECT_EQ(reader.reads_.load(), 6);
    EXPECT_LT(sink.bytes_.size(), 6u * 1024);
}

TEST(TransferPipeline, FailuresEndBothThreads) {
    const auto source = Pattern(10 * kBuffer);
    Flags flags;
    CountingProgress progress;
    TransferPipeline pipeline;
    pipeline.ReserveBuffers(kBuffer);

    MemorySource reader(source);
    MemorySink full;
    full.failAfter_ = 2;
    pipeline.BeginSource(reader, Settings(10 * kBuffer), flags.Get(), 10 * kBuffer);
    PieceResult written = pipeline.WritePiece(OpenInto(full), progress);
    EXPECT_TRUE(written.failed);
    EXPECT_EQ(written.status, kStatusFileFailed);
    EXPECT_EQ(written.error, L"ディスクに十分な空き領域がありません。");
    EXPECT_EQ(full.bytes_.size(), 2u * kBuffer);  // what was written stays
    EXPECT_TRUE(full.closed_);

    MemorySource broken(source);
    broken.failAt_ = 3 * kBuffer;
    MemorySink sink;
    pipeline.BeginSource(broken, Settings(10 * kBuffer), flags.Get(), 10 * kBuffer);
    PieceResult read = pipeline.WritePiece(OpenInto(sink), progress);
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.status, kStatusFileFailed);
    EXPECT_EQ(read.error, L"読み取りエラー");
    EXPECT_EQ(sink.bytes_.size(), 3u * kBuffer);

    MemorySource unused(source);
    pipeline.BeginSource(unused, Settings(10 * kBuffer), flags.Get(), 10 * kBuffer);
    PieceResult unopened = pipeline.WritePiece(
        [](std::wstring* error) {
            *error = L"アクセスが拒否されました。";
            return std::unique_ptr<ChunkSink>();
        },
        progress);
    EXPECT_TRUE(unopened.failed);
    EXPECT_EQ(unopened.error, L"アクセスが拒否されました。");
    pipeline.EndSource();
}

// A pipeline stopped while paused ends at once: its readers, held by the pause, see the stop. The
// split ends its reading so after a failed piece, from the thread that would take the resume.
TEST(TransferPipeline, EndingWhilePausedDoesNotWaitForTheResume) {
    const auto source = Pattern(40 * 1024, 31);
    for (bool encrypt : {false, true}) {
        TransferPipeline pipeline(1024, 3);
        pipeline.ReserveBuffers(kBuffer);
        PausingSource pausing(source, 3);
        const Flags& flags = pausing.flags;
        pipeline.BeginSource(pausing.reader, Settings(10 * 1024, encrypt), flags.Get(), 40 * 1024);
        pausing.paused.get_future().wait();
        CountingProgress progress;
        const PieceResult unopened = pipeline.WritePiece(
            [](std::wstring* error) {
                *error = L"アクセスが拒否されました。";
                return std::unique_ptr<ChunkSink>();
            },
            progress);
        EXPECT_TRUE(unopened.failed);
        pipeline.EndSource();
        EXPECT_TRUE(flags.paused.load());
    }
}

// Failures that are no file error (a fault, memory running out) end the piece as failed instead of
// the program; an output whose content is then unknown does not stay under its name.
TEST(TransferPipeline, UnexpectedExceptionsFailThePiece) {
    const auto source = Pattern(10 * kBuffer);
    Flags flags;
    CountingProgress progress;
    TransferPipeline pipeline(1024, 2);  // the verification in four ranges
    pipeline.ReserveBuffers(kBuffer);

    class ThrowingSink : public MemorySink {
    public:
        void Write(const std::uint8_t*, std::int32_t) override { throw std::logic_error("fault"); }
    };
    MemorySource reader(source);
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        ThrowingSink first, second;
        auto openInto = [](ThrowingSink& sink) -> SinkOpener {
            return [&sink](std::wstring*) {
                struct Forward : ChunkSink {
                    ThrowingSink& target;
                    explicit Forward(ThrowingSink& t) : target(t) {}
                    void Write(const std::uint8_t* b, std::int32_t n) override { target.Write(b, n); }
                    void Flush() override {}
                    void Close() override { target.Close(); }
                    void Remove() override { target.Remove(); }
                };
                return std::make_unique<Forward>(sink);
            };
        };
        pipeline.BeginSource(reader, Settings(5 * kBuffer), flags.Get(), 10 * kBuffer);
        if (ahead) pipeline.WriteAhead(openInto(second), progress, 1);
        const PieceResult result = pipeline.WritePiece(openInto(first), progress);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.status, kStatusFileFailed);
        EXPECT_EQ(result.error, L"予期しないエラーが発生しました");
        EXPECT_TRUE(first.removed_);
        if (ahead) {
            const PieceResult next = pipeline.WritePiece(openInto(second), progress);
            EXPECT_TRUE(next.failed);
            EXPECT_TRUE(second.removed_);
        }
        pipeline.EndSource();
    }

    // Memory runs out at a read from starvedAt on.
    class StarvedSource : public MemorySource {
    public:
        StarvedSource(const std::vector<std::uint8_t>& bytes, std::int64_t starvedAt)
            : MemorySource(bytes), starvedAt_(starvedAt) {}
        std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) override {
            if (offset >= starvedAt_) throw std::bad_alloc();
            return MemorySource::ReadAt(offset, buffer, length);
        }

    private:
        std::int64_t starvedAt_;
    };
    StarvedSource starved(source, 2 * kBuffer);
    MemorySink sink;
    pipeline.BeginSource(starved, Settings(10 * kBuffer), flags.Get(), 10 * kBuffer);
    const PieceResult read = pipeline.WritePiece(OpenInto(sink), progress);
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.error, L"メモリが不足しています");
    EXPECT_EQ(sink.bytes_.size(), 2u * kBuffer);
    pipeline.EndSource();

    // The verification's ranges: the first on the caller's thread, the last on one of its own.
    MemorySink written;
    pipeline.BeginSource(reader, Settings(10 * kBuffer), flags.Get(), 10 * kBuffer);
    ASSERT_FALSE(pipeline.WritePiece(OpenInto(written), progress).failed);
    pipeline.EndSource();
    for (std::int64_t at : {std::int64_t{0}, std::int64_t{9 * kBuffer}}) {
        StarvedSource output(written.bytes_, at);
        auto open = [&output](std::wstring*) -> std::unique_ptr<PositionedSource> {
            struct Forward : PositionedSource {
                PositionedSource& target;
                explicit Forward(PositionedSource& t) : target(t) {}
                std::int32_t ReadAt(std::int64_t o, std::uint8_t* b, std::int32_t n) override {
                    return target.ReadAt(o, b, n);
                }
            };
            return std::make_unique<Forward>(output);
        };
        const PieceResult verified =
            pipeline.VerifyPiece(reader, 0, 10 * kBuffer, open, Settings(10 * kBuffer), flags.Get(), progress);
        EXPECT_TRUE(verified.failed) << at;
        EXPECT_EQ(verified.error, L"メモリが不足しています") << at;
    }
}

// A reader that the system cannot start: the output is created and stays empty, its piece fails
// with status 30 and the reader's text.
TEST(TransferPipeline, AReaderThatCannotStartFailsThePiece) {
    const auto source = Pattern(4 * kBuffer);
    Flags flags;
    CountingProgress progress;
    TransferPipeline pipeline(0, 1);
    pipeline.ReserveBuffers(kBuffer);
    MemorySource reader(source);
    MemorySink sink;
    {
        const test::RefusedThreads refused;
        pipeline.BeginSource(reader, Settings(4 * kBuffer), flags.Get(), 4 * kBuffer);
        EXPECT_GT(test::RefusedThreads::Refusals(), 0u);
    }
    bool opened = false;
    const PieceResult result = pipeline.WritePiece(OpenNoted(sink, opened), progress);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.status, kStatusThreadFailed);
    EXPECT_EQ(result.error, L"ファイル読み込み用スレッドの起動に失敗しました");
    EXPECT_TRUE(sink.bytes_.empty());
    pipeline.EndSource();
}

// The readers run ahead into the next output files' data: a read error there ends that file, not the
// one being written, which is complete; the next file is created and ends with the error.
TEST(TransferPipeline, AReadErrorAheadEndsTheFileItBelongsTo) {
    const auto source = Pattern(10 * kBuffer);
    Flags flags;
    CountingProgress progress;
    TransferPipeline pipeline(1024, 2);
    pipeline.ReserveBuffers(kBuffer);
    MemorySource broken(source);
    broken.failAt_ = 5 * 1024;  // the second slot of the second output file
    const SourceReading reading(pipeline, broken, Settings(4 * 1024), flags.Get(), 10 * kBuffer);
    MemorySink first;
    const PieceResult whole = pipeline.WritePiece(OpenInto(first), progress);
    EXPECT_FALSE(whole.failed);
    EXPECT_EQ(first.bytes_, std::vector<std::uint8_t>(source.begin(), source.begin() + 4 * 1024));
    MemorySink second;
    bool opened = false;
    const PieceResult cut = pipeline.WritePiece(OpenNoted(second, opened), progress);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(cut.failed);
    EXPECT_EQ(cut.error, L"読み取りエラー");
    EXPECT_EQ(second.bytes_, std::vector<std::uint8_t>(source.begin() + 4 * 1024, source.begin() + 5 * 1024));
}

TEST(TransferPipeline, CancellationStopsTheWriterAndResetsTheBars) {
    const auto source = Pattern(64 * kBuffer);
    Flags flags;
    flags.cancel = true;
    CountingProgress progress;
    TransferPipeline pipeline;
    pipeline.ReserveBuffers(kBuffer);
    MemorySource reader(source);
    MemorySink sink;
    const SourceReading reading(pipeline, reader, Settings(64 * kBuffer), flags.Get(), 64 * kBuffer);
    PieceResult result = pipeline.WritePiece(OpenInto(sink), progress);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(progress.resets_, 1);
    EXPECT_TRUE(sink.bytes_.empty());
}

}  // namespace
}  // namespace quendra::runner::pipeline_test

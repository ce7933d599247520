#include "runner/transfer_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <stdexcept>
#include <future>
#include <thread>
#include <tuple>

#include "runner/file_error.h"
#include "runner/split_job.h"
#include "shared/split_set.h"
#include "shared/tests/refusing_thread_start.h"

namespace quendra::runner {
namespace {

constexpr std::int32_t kBuffer = 4096;

std::vector<std::uint8_t> Pattern(size_t size, std::uint32_t seed = 7) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// Read at offsets by the split's readers and the verification's ranges. A read that reaches byte
// failAt_ fails.
class MemorySource : public PositionedSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) override {
        const size_t at = std::min(static_cast<size_t>(offset), bytes_.size());
        const size_t n = std::min(static_cast<size_t>(length), bytes_.size() - at);
        if (failAt_ >= 0 && offset <= failAt_ && failAt_ < offset + length) throw FileError(23, L"読み取りエラー");
        std::memcpy(buffer, bytes_.data() + at, n);
        return static_cast<std::int32_t>(n);
    }
    std::int64_t failAt_ = -1;

private:
    const std::vector<std::uint8_t>& bytes_;
};

class MemorySink : public ChunkSink {
public:
    void Write(const std::uint8_t* bytes, std::int32_t length) override {
        if (failAfter_ >= 0 && writes_++ >= failAfter_)
            throw FileError(112, L"ディスクに十分な空き領域がありません。");
        bytes_.insert(bytes_.end(), bytes, bytes + length);
        chunks_.push_back(length);
        if (atWrite_) atWrite_();
    }
    void Flush() override {
        ++flushes_;
        if (atFlush_) atFlush_();
    }
    void Close() override { closed_ = true; }
    void Remove() override { removed_ = true; }
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int32_t> chunks_;
    int failAfter_ = -1;
    std::function<void()> atWrite_, atFlush_;
    int flushes_ = 0;
    bool closed_ = false;
    bool removed_ = false;

private:
    int writes_ = 0;
};

class CountingProgress : public TransferProgress {
public:
    void Move(std::int32_t fileMegabytes, std::int32_t totalMegabytes) override {
        steps_ += fileMegabytes;
        totalSteps_ += totalMegabytes;
    }
    void Reset() override { ++resets_; }
    std::atomic<int> steps_{0};  // of the file's bar
    std::atomic<int> totalSteps_{0};
    std::atomic<int> resets_{0};
};

struct Flags {
    std::atomic<bool> cancel{false};
    std::atomic<bool> paused{false};
    TransferFlags Get() const { return {cancel, paused}; }
};

SinkOpener OpenInto(MemorySink& sink) {
    return [&sink](std::wstring*) {
        struct Forward : ChunkSink {
            MemorySink& target;
            explicit Forward(MemorySink& t) : target(t) {}
            void Write(const std::uint8_t* b, std::int32_t n) override { target.Write(b, n); }
            void Flush() override { target.Flush(); }
            void Close() override { target.Close(); }
            void Remove() override { target.Remove(); }
        };
        return std::make_unique<Forward>(sink);
    };
}

// An opener that notes that the output was created.
SinkOpener OpenNoted(MemorySink& sink, bool& opened) {
    return [&sink, &opened](std::wstring* error) {
        opened = true;
        return OpenInto(sink)(error);
    };
}

// The promise is kept at the sink's first write.
void KeepAtFirstWrite(MemorySink& sink, std::promise<void>& written) {
    sink.atWrite_ = [&written, once = false]() mutable {
        if (!once) written.set_value();
        once = true;
    };
}

PieceSettings Settings(std::int64_t splitSize, bool encrypt = false, CipherKind kind = CipherKind::Auto) {
    PieceSettings s;
    s.splitSize = splitSize;
    s.bufferBytes = kBuffer;
    s.checksum = true;
    s.encrypt = encrypt;
    s.kind = kind;
    s.keyText = "パスワード";
    return s;
}

int Unit(CipherKind kind) {
    return kind == CipherKind::Camellia ? kCamelliaBlock : kind == CipherKind::Blowfish ? kBlowfishBlock : kAutoChunk;
}

// The output files of a whole source, each written (or skipped where skip says so) by its consumer,
// the next ones ahead, while the lanes' readers run through the source.
struct Outputs {
    std::deque<MemorySink> sinks;
    std::vector<PieceResult> results;
    std::optional<Sha256Digest> sourceDigest;  // taken once every output is through
};

Sha256Digest DigestOf(const std::vector<std::uint8_t>& bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Final();
}

Outputs WriteOutputs(TransferPipeline& pipeline, const std::vector<std::uint8_t>& source,
                     const PieceSettings& settings, const std::function<bool(size_t)>& skip = nullptr) {
    Outputs outputs;
    Flags flags;
    MemorySource reader(source);
    CountingProgress total;
    const SourceReading reading(pipeline, reader, settings, flags.Get(), static_cast<std::int64_t>(source.size()));
    const auto count = static_cast<size_t>((static_cast<std::int64_t>(source.size()) + settings.splitSize - 1) /
                                           settings.splitSize);
    for (size_t i = 0; i < count; ++i) outputs.sinks.emplace_back();
    const auto skipped = [&](size_t i) { return skip && skip(i); };
    for (size_t i = 0; i < count; ++i) {
        // As the split does: the next outputs are written ahead, up to the first that is kept.
        for (size_t step = 1; step <= pipeline.MostAhead() && i + step < count && !skipped(i + step); ++step) {
            pipeline.WriteAhead(OpenInto(outputs.sinks[i + step]), total, step);
        }
        CountingProgress progress;
        outputs.results.push_back(skipped(i) ? pipeline.SkipPiece(progress)
                                             : pipeline.WritePiece(OpenInto(outputs.sinks[i]), progress));
    }
    outputs.sourceDigest = pipeline.SourceDigest();
    return outputs;
}

// Every output of a source gives back the source; each piece's checksum, digest and size are those
// of its stored bytes, and the source's digest comes with the last piece. Also with slots of 1 KiB,
// four on each of two lanes, so that the digests' threads follow the outputs across the lanes' slots,
// and with outputs that end inside a slot.
TEST(TransferPipeline, PiecesJoinToTheSource) {
    for (const auto& [slot, split] : {std::pair{0, std::int64_t{3 * kBuffer + 100}},
                                      std::pair{1024, std::int64_t{3 * kBuffer + 100}},
                                      std::pair{1024, std::int64_t{1500}}}) {
        for (size_t size : {size_t{1}, size_t{kBuffer - 1}, size_t{kBuffer}, size_t{kBuffer + 1}, size_t(split),
                            size_t(split + 1), size_t(2 * split), size_t(2 * split + 5), size_t(7 * split + 3)}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " split " << split << " size " << size);
            const auto source = Pattern(size);
            std::vector<std::uint8_t> joined;
            TransferPipeline pipeline(slot);
            pipeline.ReserveBuffers(kBuffer);
            Outputs outputs = WriteOutputs(pipeline, source, Settings(split));
            for (size_t piece = 0; piece < outputs.results.size(); ++piece) {
                const std::int64_t offset = static_cast<std::int64_t>(piece) * split;
                const PieceResult& result = outputs.results[piece];
                const MemorySink& sink = outputs.sinks[piece];
                ASSERT_FALSE(result.failed);
                EXPECT_TRUE(sink.closed_);
                EXPECT_EQ(sink.flushes_, 1);
                const std::int64_t expected = std::min<std::int64_t>(split, static_cast<std::int64_t>(size) - offset);
                EXPECT_EQ(result.pieceBytes, expected);
                EXPECT_EQ(static_cast<std::int64_t>(sink.bytes_.size()), expected);
                EXPECT_EQ(result.checksum, SplitChecksum(sink.bytes_.data(), sink.bytes_.size(), 0));
                EXPECT_EQ(result.digest, DigestOf(sink.bytes_));
                const std::int32_t chunk = slot > 0 ? slot : kBuffer;
                for (size_t i = 0; i + 1 < sink.chunks_.size(); ++i) EXPECT_EQ(sink.chunks_[i], chunk);
                joined.insert(joined.end(), sink.bytes_.begin(), sink.bytes_.end());
            }
            EXPECT_EQ(joined, source);
            EXPECT_EQ(outputs.sourceDigest, DigestOf(source));
        }
    }
}

TEST(TransferPipeline, EncryptedPiecesArePaddedPerFileAndDecryptOnTheirOwn) {
    const std::int64_t split = 2 * kBuffer;
    for (CipherKind kind : {CipherKind::Auto, CipherKind::Blowfish, CipherKind::Camellia}) {
        for (size_t size : {size_t{1}, size_t{1000}, size_t{kBuffer - 5}, size_t(split), size_t(split + 3),
                            size_t(2 * split + kBuffer + 17)}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " size " << size);
            const auto source = Pattern(size, 3);
            std::vector<std::uint8_t> joined;
            TransferPipeline pipeline;
            pipeline.ReserveBuffers(kBuffer);
            Outputs outputs = WriteOutputs(pipeline, source, Settings(split, true, kind));
            for (size_t piece = 0; piece < outputs.results.size(); ++piece) {
                const std::int64_t offset = static_cast<std::int64_t>(piece) * split;
                const PieceResult& result = outputs.results[piece];
                MemorySink& sink = outputs.sinks[piece];
                ASSERT_FALSE(result.failed);
                const std::int64_t plain = std::min<std::int64_t>(split, static_cast<std::int64_t>(size) - offset);
                const std::int64_t unit = Unit(kind);
                EXPECT_EQ(result.pieceBytes, (plain + unit - 1) / unit * unit);
                EXPECT_EQ(static_cast<std::int64_t>(sink.bytes_.size()), result.pieceBytes);
                EXPECT_EQ(result.checksum, SplitChecksum(sink.bytes_.data(), sink.bytes_.size(), 0));

                // Each split file decrypts alone: the alternation starts again at every file.
                SplitDataKeys keys;
                CamelliaRelease();
                BlowfishRelease();
                CamelliaSetKey(keys.camellia, "パスワード", 256);
                BlowfishSetKey(keys.blowfish, "パスワード");
                int alternation = 0;
                for (size_t at = 0; at < sink.bytes_.size(); at += kBuffer) {
                    const auto n = static_cast<std::int32_t>(std::min<size_t>(kBuffer, sink.bytes_.size() - at));
                    DecryptBuffer(sink.bytes_.data() + at, n, kind, keys, alternation);
                }
                CamelliaRelease();
                BlowfishRelease();
                EXPECT_TRUE(
                    std::all_of(sink.bytes_.begin() + plain, sink.bytes_.end(), [](auto b) { return b == 0; }));
                joined.insert(joined.end(), sink.bytes_.begin(), sink.bytes_.begin() + plain);
            }
            EXPECT_EQ(joined, source);
        }
    }
}

// What the serial cipher stores for one output: the chunks of the buffer's size encrypted one after
// another from the Auto state 0, each short chunk padded with zero bytes.
std::vector<std::uint8_t> SerialPiece(const std::vector<std::uint8_t>& source, size_t offset, std::int64_t split,
                                      CipherKind kind, std::uint32_t& checksum) {
    SplitDataKeys keys;
    CamelliaRelease();
    BlowfishRelease();
    CamelliaSetKey(keys.camellia, "パスワード", 256);
    BlowfishSetKey(keys.blowfish, "パスワード");
    CamelliaRelease();
    BlowfishRelease();
    std::vector<std::uint8_t> stored;
    int alternation = 0;
    checksum = 0;
    const size_t end = std::min(source.size(), offset + static_cast<size_t>(split));
    for (size_t at = offset; at < end; at += kBuffer) {
        std::vector<std::uint8_t> chunk(kBuffer + kAutoChunk, 0);
        const size_t n = std::min<size_t>(kBuffer, end - at);
        std::memcpy(chunk.data(), source.data() + at, n);
        const std::int32_t length =
            EncryptBuffer(chunk.data(), static_cast<std::int32_t>(n), kind, keys, alternation);
        checksum = SplitChecksum(chunk.data(), static_cast<size_t>(length), checksum);
        stored.insert(stored.end(), chunk.begin(), chunk.begin() + length);
    }
    return stored;
}

// Slots of a quarter buffer and three cipher threads, or the automatic sizes: the stored bytes and
// the restore information are those of the serial cipher, for sizes around chunks and buffers, and
// for output files smaller than a slot, of which the reader has several in flight at once.
TEST(TransferPipeline, ParallelOutputIsTheSerialOutput) {
    for (const auto& [slot, threads, split] : {std::tuple{1024, 3u, std::int64_t{3 * kBuffer}},
                                               std::tuple{2048, 2u, std::int64_t{3 * kBuffer}},
                                               std::tuple{0, 0u, std::int64_t{3 * kBuffer}},
                                               std::tuple{0, 4u, std::int64_t{1500}}}) {
        for (CipherKind kind : {CipherKind::Auto, CipherKind::Blowfish, CipherKind::Camellia}) {
            for (size_t size : {size_t{1}, size_t{1024}, size_t{1025}, size_t{kBuffer}, size_t(split),
                                size_t(2 * split + 2 * kBuffer), size_t(2 * split + kBuffer + 1531)}) {
                SCOPED_TRACE(testing::Message() << "slot " << slot << " split " << split << " kind "
                                                << static_cast<int>(kind) << " size " << size);
                const auto source = Pattern(size, 5);
                TransferPipeline pipeline(slot, threads);
                pipeline.ReserveBuffers(kBuffer);
                Outputs outputs = WriteOutputs(pipeline, source, Settings(split, true, kind));
                for (size_t piece = 0; piece < outputs.results.size(); ++piece) {
                    const std::int64_t offset = static_cast<std::int64_t>(piece) * split;
                    const PieceResult& result = outputs.results[piece];
                    ASSERT_FALSE(result.failed);
                    std::uint32_t checksum = 0;
                    const auto expected = SerialPiece(source, static_cast<size_t>(offset), split, kind, checksum);
                    ASSERT_EQ(outputs.sinks[piece].bytes_, expected);
                    EXPECT_EQ(result.pieceBytes, static_cast<std::int64_t>(expected.size()));
                    EXPECT_EQ(result.checksum, checksum);
                    EXPECT_EQ(result.digest, DigestOf(expected));
                }
                EXPECT_EQ(outputs.sourceDigest, DigestOf(source)) << "the plain data in order";
            }
        }
    }
}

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

// A kept output between written ones: its line is the one the writer would have made, and the
// outputs after it are unchanged; without restore information nothing is recorded for it.
TEST(TransferPipeline, SkipRecordsWhatTheWriterWouldHaveStored) {
    const std::int64_t split = 2 * kBuffer + 10;
    const auto source = Pattern(2 * static_cast<size_t>(split) + 77, 9);
    for (bool encrypt : {false, true}) {
        for (bool checksum : {true, false}) {
            SCOPED_TRACE(testing::Message() << "encrypt " << encrypt << " checksum " << checksum);
            auto settings = Settings(split, encrypt, CipherKind::Auto);
            settings.checksum = checksum;
            TransferPipeline pipeline;
            pipeline.ReserveBuffers(kBuffer);
            const Outputs written = WriteOutputs(pipeline, source, settings);
            for (size_t kept = 0; kept < 3; ++kept) {
                const Outputs mixed = WriteOutputs(pipeline, source, settings, [&](size_t i) { return i == kept; });
                for (size_t piece = 0; piece < 3; ++piece) {
                    EXPECT_FALSE(mixed.results[piece].failed);
                    if (piece == kept && !checksum) {
                        EXPECT_EQ(mixed.results[piece].pieceBytes, 0);
                        continue;
                    }
                    EXPECT_EQ(mixed.results[piece].pieceBytes, written.results[piece].pieceBytes);
                    EXPECT_EQ(mixed.results[piece].checksum, written.results[piece].checksum);
                    EXPECT_EQ(mixed.results[piece].digest, written.results[piece].digest);
                    if (piece != kept) {
                        EXPECT_EQ(mixed.sinks[piece].bytes_, written.sinks[piece].bytes_);
                    }
                }
                EXPECT_EQ(mixed.sourceDigest, checksum ? std::optional(DigestOf(source)) : std::nullopt);
            }
        }
    }
}

// Also with slots of 1 KiB, in four ranges on threads of their own: a difference in any slot is found,
// a short output is not taken for the source, and of two failures the one met first in order is
// reported. The output checked is the second of its source, so that its share starts inside it.
TEST(TransferPipeline, VerifyComparesThePlainBytes) {
    const std::int64_t split = 3 * kBuffer;
    const auto source = Pattern(static_cast<size_t>(2 * split) - 33, 11);
    const std::int64_t share = split - 33;
    for (const auto& [slot, threads] : {std::pair{0, 0u}, std::pair{1024, 3u}}) {
        for (CipherKind kind : {CipherKind::Auto, CipherKind::Camellia}) {
            for (bool encrypt : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "slot " << slot << " kind " << static_cast<int>(kind) << " encrypt " << encrypt);
                TransferPipeline pipeline(slot, threads);
                pipeline.ReserveBuffers(kBuffer);
                Flags flags;
                CountingProgress progress;
                const auto settings = Settings(split, encrypt, kind);
                Outputs outputs = WriteOutputs(pipeline, source, settings);
                MemorySink& sink = outputs.sinks[1];
                MemorySource reader(source);
                auto verify = [&](std::vector<std::uint8_t>& stored) {
                    auto open = [&stored](std::wstring*) -> std::unique_ptr<PositionedSource> {
                        return std::make_unique<MemorySource>(stored);
                    };
                    return pipeline.VerifyPiece(reader, split, share, open, settings, flags.Get(), progress);
                };
                PieceResult ok = verify(sink.bytes_);
                EXPECT_FALSE(ok.failed);
                EXPECT_EQ(ok.pieceBytes, share);

                for (size_t at : {size_t{5}, size_t{kBuffer + 5}, sink.bytes_.size() - 40}) {
                    auto changed = sink.bytes_;
                    changed[at] ^= 1;
                    PieceResult bad = verify(changed);
                    EXPECT_TRUE(bad.failed) << at;
                    EXPECT_EQ(bad.status, kStatusVerifyDifference);
                    EXPECT_EQ(bad.error, L"ベリファイ時に差異を発見しました");
                }
                auto cut = sink.bytes_;
                cut.resize(cut.size() - 2000);
                EXPECT_TRUE(verify(cut).failed);

                auto late = sink.bytes_;
                late[late.size() - 40] ^= 1;
                reader.failAt_ = split + 100;
                const PieceResult first = verify(late);
                EXPECT_EQ(first.status, kStatusFileFailed);
                EXPECT_EQ(first.error, L"読み取りエラー");
                reader.failAt_ = -1;
            }
        }
    }
}

}  // namespace
}  // namespace quendra::runner

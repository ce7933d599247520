// What the transfer pipeline's tests share: sources and sinks in memory, the flags and bars a run
// moves, the settings of a piece, and the outputs of a whole source as the split writes them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "runner/file_error.h"
#include "runner/split_job.h"
#include "runner/transfer_pipeline.h"
#include "shared/split_set.h"

namespace quendra::runner::pipeline_test {

inline constexpr std::int32_t kBuffer = 4096;

inline std::vector<std::uint8_t> Pattern(size_t size, std::uint32_t seed = 7) {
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

inline SinkOpener OpenInto(MemorySink& sink) {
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
inline SinkOpener OpenNoted(MemorySink& sink, bool& opened) {
    return [&sink, &opened](std::wstring* error) {
        opened = true;
        return OpenInto(sink)(error);
    };
}

// The promise is kept at the sink's first write.
inline void KeepAtFirstWrite(MemorySink& sink, std::promise<void>& written) {
    sink.atWrite_ = [&written, once = false]() mutable {
        if (!once) written.set_value();
        once = true;
    };
}

inline PieceSettings Settings(std::int64_t splitSize, bool encrypt = false, CipherKind kind = CipherKind::Auto) {
    PieceSettings s;
    s.splitSize = splitSize;
    s.bufferBytes = kBuffer;
    s.checksum = true;
    s.encrypt = encrypt;
    s.kind = kind;
    s.keyText = "パスワード";
    return s;
}

inline int Unit(CipherKind kind) {
    return kind == CipherKind::Camellia ? kCamelliaBlock : kind == CipherKind::Blowfish ? kBlowfishBlock : kAutoChunk;
}

// The output files of a whole source, each written (or skipped where skip says so) by its consumer,
// the next ones ahead, while the lanes' readers run through the source.
struct Outputs {
    std::deque<MemorySink> sinks;
    std::vector<PieceResult> results;
    std::optional<Sha256Digest> sourceDigest;  // taken once every output is through
};

inline Sha256Digest DigestOf(const std::vector<std::uint8_t>& bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Final();
}

inline Outputs WriteOutputs(TransferPipeline& pipeline, const std::vector<std::uint8_t>& source,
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

// What the serial cipher stores for one output: the chunks of the buffer's size encrypted one after
// another from the Auto state 0, each short chunk padded with zero bytes.
inline std::vector<std::uint8_t> SerialPiece(const std::vector<std::uint8_t>& source, size_t offset,
                                             std::int64_t split, CipherKind kind, std::uint32_t& checksum) {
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

}  // namespace quendra::runner::pipeline_test

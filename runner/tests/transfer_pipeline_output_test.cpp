// The transfer pipeline's outputs: pieces that join to the source, their cipher, checksums and
// digests, kept outputs, and the verification's comparison.
#include "runner/transfer_pipeline.h"

#include <gtest/gtest.h>

#include <tuple>

#include "runner/tests/transfer_pipeline_support.h"

namespace quendra::runner::pipeline_test {
namespace {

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
}  // namespace quendra::runner::pipeline_test

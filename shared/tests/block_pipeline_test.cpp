#include "shared/block_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shared/split_set.h"
#include "shared/tests/refusing_thread_start.h"

namespace quendra {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 16);
    }
    return bytes;
}

Sha256Digest DigestOf(const Bytes& bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.Final();
}

struct Keys {
    SplitDataKeys keys;
    Keys() {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys.camellia, "パスワード", 256);
        BlowfishSetKey(keys.blowfish, "パスワード");
    }
};

// The split runner's stored bytes of a file: encrypted as one stream from the Auto state 0.
Bytes Stored(const Bytes& plain, CipherKind kind, Keys& keys) {
    Bytes stored(plain.size() + kAutoChunk, 0);
    std::copy(plain.begin(), plain.end(), stored.begin());
    int alternation = 0;
    stored.resize(size_t(EncryptBuffer(stored.data(), int32_t(plain.size()), kind, keys.keys, alternation)));
    return stored;
}

// The stored files of a set, plain when there is no cipher.
std::vector<Bytes> StoredFiles(const std::vector<Bytes>& plain, bool encrypted, CipherKind kind, Keys& keys) {
    std::vector<Bytes> stored;
    for (const Bytes& file : plain) stored.push_back(encrypted ? Stored(file, kind, keys) : file);
    return stored;
}

constexpr std::int32_t kBlock = 3 * 1024;

std::int64_t WholeSize(const std::vector<Bytes>& files) {
    std::int64_t size = 0;
    for (const Bytes& file : files) size += static_cast<std::int64_t>(file.size());
    return size;
}

// Files in memory read block by block in order; every block taken is kept, with its checksum and
// the digest of its file. With pairs, other holds the same stretch of the second set of files.
class MemoryStages : public BlockStages {
public:
    explicit MemoryStages(std::vector<Bytes> files, std::vector<Bytes> others = {})
        : files_(std::move(files)), others_(std::move(others)) {}

    bool Read(PipelineBlock& block, StageStatus& status) override {
        if (file_ == files_.size()) return false;
        ++reads;
        if (block.number == failReadAt) {
            if (throwOnRead) throw std::runtime_error("read fault");
            status = StageStatus::Failed(5, 1);
            readFailed.set_value();
            return true;
        }
        const Bytes& file = files_[file_];
        const size_t n = std::min(file.size() - at_, size_t(block.capacity));
        std::copy_n(file.begin() + std::ptrdiff_t(at_), n, block.data);
        if (!others_.empty()) {
            const Bytes& other = others_[file_];
            const size_t m = at_ < other.size() ? std::min(other.size() - at_, size_t(block.capacity)) : 0;
            std::copy_n(other.begin() + std::ptrdiff_t(at_), m, block.other);
            block.otherLength = std::int32_t(m);
        }
        block.length = std::int32_t(n);
        block.file = file_;
        block.first = at_ == 0;
        at_ += n;
        block.last = at_ == file.size();
        if (block.last) {
            ++file_;
            at_ = 0;
        }
        return true;
    }

    StageStatus Consume(PipelineBlock& block) override {
        if (block.number == failConsumeAt) {
            if (waitForReadFailure) readFailed.get_future().wait();
            if (throwOnConsume) throw std::runtime_error("write fault");
            return StageStatus::Failed(28);
        }
        if (taken.size() <= block.file) {
            taken.resize(block.file + 1);
            checksums.resize(block.file + 1);
            digests.resize(block.file + 1);
        }
        const std::int32_t length = block.other ? block.processed : block.length;
        if (block.other &&
            (block.processed != block.otherLength || !std::equal(block.data, block.data + length, block.other))) {
            return StageStatus::Failed(0, 2);
        }
        taken[block.file].insert(taken[block.file].end(), block.data, block.data + length);
        checksums[block.file] ^= block.checksum;
        if (block.last) digests[block.file] = block.digest;
        ++consumed;
        if (onConsume) onConsume(block);
        return StageStatus::Done();
    }

    std::int64_t failReadAt = -1;
    std::int64_t failConsumeAt = -1;
    bool throwOnRead = false;
    bool throwOnConsume = false;
    bool waitForReadFailure = false;
    std::promise<void> readFailed;
    std::function<void(const PipelineBlock&)> onConsume;
    std::atomic<int> reads{0};
    int consumed = 0;
    std::vector<Bytes> taken;
    std::vector<std::uint32_t> checksums;
    std::vector<Sha256Digest> digests;

private:
    std::vector<Bytes> files_;
    std::vector<Bytes> others_;
    size_t file_ = 0;
    size_t at_ = 0;
};

class TestFlags : public PipelineFlags {
public:
    bool Cancelled() const override { return cancel; }
    bool Paused() const override { return paused; }
    void WhileWaiting() override {
        if (paused && whilePaused) whilePaused();
    }
    std::atomic<bool> cancel{false};
    std::atomic<bool> paused{false};
    std::function<void()> whilePaused;
};

// Sizes around the block and the cipher units, an empty file among them.
std::vector<Bytes> Files() {
    std::vector<Bytes> files;
    std::uint32_t seed = 1;
    for (size_t size : {size_t(5 * kBlock + 7), size_t(kBlock), size_t(0), size_t(1), size_t(2 * kBlock + 1023)})
        files.push_back(Pattern(size, seed++));
    return files;
}

// A whole digest nobody reads, so that every run has the digests' threads beside the others.
Sha256 unreadWhole;

BlockPipelineSettings Settings(BlockCipher cipher, CipherKind kind, Keys& keys, SplitDataCipher& workers) {
    BlockPipelineSettings settings;
    settings.whole = &unreadWhole;
    settings.blockBytes = kBlock;
    settings.depth = 4;
    settings.cipher = cipher;
    settings.kind = kind;
    settings.keys = &keys.keys;
    settings.workers = &workers;
    settings.checksum = true;
    settings.digest = true;
    return settings;
}

struct Case {
    const char* name;
    BlockCipher cipher;
    CipherKind kind;
};
const Case kCiphers[] = {{"plain", BlockCipher::None, CipherKind::Auto},
                         {"Blowfish", BlockCipher::Decrypt, CipherKind::Blowfish},
                         {"Camellia", BlockCipher::Decrypt, CipherKind::Camellia},
                         {"Auto", BlockCipher::Decrypt, CipherKind::Auto}};

// A join: the stored files decrypt to the plain ones, each with the checksum and digest of its
// stored bytes; with threads refused the same happens on the calling thread alone.
TEST(BlockPipeline, JoinsEveryCipherWithItsChecksumsAndDigests) {
    Keys keys;
    SplitDataCipher workers(3, 1024);
    const std::vector<Bytes> plain = Files();
    for (const Case& c : kCiphers) {
        const std::vector<Bytes> stored = StoredFiles(plain, c.cipher != BlockCipher::None, c.kind, keys);
        for (bool refused : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (refused ? " without a reader thread" : ""));
            BlockPipelineSettings settings = Settings(c.cipher, c.kind, keys, workers);
            Sha256 whole;
            settings.whole = &whole;
            // The whole digest stops short of the last file's last few bytes (its padding, in a join).
            settings.wholeBytes = refused ? -1 : WholeSize(plain) - 3;
            BlockPipeline pipeline(settings);
            MemoryStages stages(stored);
            TestFlags flags;
            std::optional<test::RefusedThreads> noThreads;
            if (refused) noThreads.emplace();
            ASSERT_TRUE(pipeline.Run(stages, flags));
            noThreads.reset();
            ASSERT_EQ(stages.taken.size(), plain.size());
            Bytes all;
            for (const Bytes& taken : stages.taken) all.insert(all.end(), taken.begin(), taken.end());
            if (!refused) all.resize(static_cast<size_t>(settings.wholeBytes));
            EXPECT_EQ(whole.Final(), DigestOf(all));
            for (size_t i = 0; i < plain.size(); ++i) {
                SCOPED_TRACE(i);
                Bytes joined = stages.taken[i];
                joined.resize(plain[i].size());  // the padding goes no further than the file's size
                EXPECT_EQ(joined, plain[i]);
                EXPECT_EQ(stages.checksums[i], SplitChecksum(stored[i].data(), stored[i].size(), 0));
                EXPECT_EQ(stages.digests[i], DigestOf(stored[i]));
            }
        }
    }
}

// A verification: the restored data encrypted again in pairs with the stored files; one byte
// changed in the third file fails the compare of that block and stops there.
TEST(BlockPipeline, ComparesPairsAfterEncryptingAndStopsAtTheFirstDifference) {
    Keys keys;
    SplitDataCipher workers(3, 1024);
    const std::vector<Bytes> plain = Files();
    for (const Case& c : kCiphers) {
        SCOPED_TRACE(c.name);
        const BlockCipher cipher = c.cipher == BlockCipher::None ? BlockCipher::None : BlockCipher::Encrypt;
        const std::vector<Bytes> stored = StoredFiles(plain, cipher != BlockCipher::None, c.kind, keys);
        BlockPipelineSettings settings = Settings(cipher, c.kind, keys, workers);
        settings.pairs = true;
        {
            BlockPipeline pipeline(settings);
            MemoryStages stages(plain, stored);
            TestFlags flags;
            ASSERT_TRUE(pipeline.Run(stages, flags));
            for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(stages.digests[i], DigestOf(stored[i]));
        }
        std::vector<Bytes> damaged = stored;
        damaged[4][5] ^= 1;  // the last file's first block: block 9 of the data
        BlockPipeline pipeline(settings);
        MemoryStages stages(plain, damaged);
        TestFlags flags;
        const PipelineOutcome outcome = pipeline.Run(stages, flags);
        EXPECT_EQ(outcome.failure.stage, BlockStage::Consume);
        EXPECT_EQ(outcome.failure.block, 9);
        EXPECT_EQ(outcome.failure.where, 2);
        EXPECT_EQ(stages.consumed, 9);
    }
}

// A failing read, a failing write and an exception in either: the failure of that block, nothing
// taken after it; and the earliest block's failure wins over a later block's that came first.
TEST(BlockPipeline, ReportsTheFirstFailureInOrder) {
    Keys keys;
    SplitDataCipher workers(3, 1024);
    const std::vector<Bytes> plain = Files();
    struct Failure {
        const char* name;
        std::int64_t readAt, consumeAt;
        bool throwing, waiting;
        BlockStage stage;
        std::int64_t block;
        int code, where;
    };
    const Failure kFailures[] = {
        {"read", 3, -1, false, false, BlockStage::Read, 3, 5, 1},
        {"write", -1, 2, false, false, BlockStage::Consume, 2, 28, 0},
        {"read throws", 3, -1, true, false, BlockStage::Exception, 3, 0, 0},
        {"write throws", -1, 2, true, false, BlockStage::Exception, 2, 0, 0},
        {"earlier write after a later read", 5, 2, false, true, BlockStage::Consume, 2, 28, 0},
    };
    for (const Case& c : kCiphers) {
        const std::vector<Bytes> stored = StoredFiles(plain, c.cipher != BlockCipher::None, c.kind, keys);
        for (const Failure& f : kFailures) {
            SCOPED_TRACE(testing::Message() << c.name << ": " << f.name);
            BlockPipelineSettings settings = Settings(c.cipher, c.kind, keys, workers);
            settings.depth = 8;  // room for the reader to fail ahead of the taking
            BlockPipeline pipeline(settings);
            MemoryStages stages(stored);
            stages.failReadAt = f.readAt;
            stages.failConsumeAt = f.consumeAt;
            stages.throwOnRead = stages.throwOnConsume = f.throwing;
            stages.waitForReadFailure = f.waiting;
            TestFlags flags;
            const PipelineOutcome outcome = pipeline.Run(stages, flags);
            EXPECT_FALSE(outcome.cancelled);
            EXPECT_EQ(outcome.failure.stage, f.stage);
            EXPECT_EQ(outcome.failure.block, f.block);
            EXPECT_EQ(outcome.failure.code, f.code);
            EXPECT_EQ(outcome.failure.where, f.where);
            if (f.throwing) {
                EXPECT_FALSE(outcome.failure.text.empty());
            }
            EXPECT_EQ(stages.consumed, f.block);
        }
    }
}

// A cancel ends the run at the next look, as a cancel and not a failure.
TEST(BlockPipeline, EndsOnACancel) {
    Keys keys;
    SplitDataCipher workers(3, 1024);
    for (const Case& c : kCiphers) {
        SCOPED_TRACE(c.name);
        BlockPipeline pipeline(Settings(c.cipher, c.kind, keys, workers));
        const std::vector<Bytes> stored = StoredFiles(Files(), c.cipher != BlockCipher::None, c.kind, keys);
        MemoryStages stages(stored);
        TestFlags flags;
        stages.onConsume = [&](const PipelineBlock& block) {
            if (block.number == 2) flags.cancel = true;
        };
        const PipelineOutcome outcome = pipeline.Run(stages, flags);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(stages.consumed, 3);
    }
}

// While paused no stage moves data, the calling thread waits (pumping), and a resume goes on where
// it held; a stop from another thread ends a paused run.
TEST(BlockPipeline, HoldsWhilePausedAndEndsWhenStoppedThen) {
    Keys keys;
    SplitDataCipher workers(3, 1024);
    const std::vector<Bytes> plain = Files();
    {
        BlockPipeline pipeline(Settings(BlockCipher::None, CipherKind::Auto, keys, workers));
        MemoryStages stages(plain);
        TestFlags flags;
        flags.paused = true;
        int waits = 0;
        flags.whilePaused = [&] {
            EXPECT_EQ(stages.reads, 0);
            if (++waits == 3) flags.paused = false;
        };
        ASSERT_TRUE(pipeline.Run(stages, flags));
        EXPECT_EQ(waits, 3);
        EXPECT_EQ(stages.taken[0], plain[0]);
    }
    {
        BlockPipeline pipeline(Settings(BlockCipher::Decrypt, CipherKind::Auto, keys, workers));
        const std::vector<Bytes> stored = StoredFiles(plain, true, CipherKind::Auto, keys);
        MemoryStages stages(stored);
        TestFlags flags;
        stages.onConsume = [&](const PipelineBlock& block) {
            if (block.number == 1) flags.paused = true;
        };
        std::thread stopper;
        flags.whilePaused = [&] {
            if (!stopper.joinable()) stopper = std::thread([&] { pipeline.Stop(); });
        };
        const PipelineOutcome outcome = pipeline.Run(stages, flags);
        if (stopper.joinable()) stopper.join();
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(stages.consumed, 2);
    }
}

// An unknown kind is refused before any data move: neither passed through undecrypted nor cut at
// a guessed unit.
TEST(BlockPipeline, RefusesACipherOfAnUnknownKind) {
    Keys keys;
    SplitDataCipher workers(2, 1024);
    for (BlockCipher cipher : {BlockCipher::Decrypt, BlockCipher::Encrypt}) {
        BlockPipeline pipeline(Settings(cipher, static_cast<CipherKind>(7), keys, workers));
        MemoryStages stages(Files());
        TestFlags flags;
        const PipelineOutcome outcome = pipeline.Run(stages, flags);
        EXPECT_EQ(outcome.failure.stage, BlockStage::Cipher);
        EXPECT_EQ(stages.reads, 0);
    }
}

}  // namespace
}  // namespace quendra

/*
 * Holds the threaded split data cipher to the single-threaded functions it must match, and checks
 * the worker pool by itself. The cipher tests send one pattern through EncryptBuffer or
 * DecryptBuffer and through SplitDataCipher, then compare bytes, stored length, Auto state and
 * checksum. They do so with whole calls, with consecutive buffers, and with passes started
 * together and finished later. The caller carries the Auto state from call to call, so the buffers
 * of one stream must be handed over in order. The pool tests count finished tasks to show that
 * waiting for a batch, or letting it go, covers the work given to it.
 */
#include "shared/parallel_cipher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shared/camellia_vector.h"
#include "shared/split_set.h"
#include "shared/tests/refusing_thread_start.h"

namespace quendra {
namespace {

// A linear congruential generator fills the bytes, so the same size and seed give the same data on
// every run and a failure can be repeated.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, because the low bits of such a generator repeat after
        // short periods.
        b = uint8_t(seed >> 16);
    }
    return bytes;
}

struct Keys {
    SplitDataKeys keys;
    // The two release calls take no table, so they act on state outside the key tables built here.
    // The tables are used after the last release and must stay usable then.
    explicit Keys(const std::string& text) {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys.camellia, text, 256);
        BlowfishSetKey(keys.blowfish, text);
        CamelliaRelease();
        BlowfishRelease();
    }
};

constexpr CipherKind kKinds[] = {CipherKind::Auto, CipherKind::Blowfish, CipherKind::Camellia};

// Lengths around the units, the chunks and the test slices of 1 and 3 KiB and the automatic ones.
const size_t kSizes[] = {1,
                         7,
                         8,
                         15,
                         16,
                         17,
                         1023,
                         1024,
                         1025,
                         3071,
                         3072,
                         3073,
                         10 * 1024 + 5,
                         64 * 1024,
                         64 * 1024 + 1000,
                         300 * 1024 + 17};

struct Engine {
    unsigned threads;
    int32_t slice;
};
// A slice of 0 leaves the slice size to the cipher. The small slices make even middling sizes span
// several of them: 10 * 1024 + 5 bytes are ten slices of 1024 and 5 bytes over.
const Engine kEngines[] = {{1, 0}, {2, 1024}, {4, 3072}, {7, 0}, {0, 0}};

// The parallel cipher writes the serial cipher's bytes, returns its lengths, leaves its Auto state
// and takes the checksum of the stored bytes, whatever the threads and slices.
TEST(SplitDataCipher, EncryptsAndDecryptsAsTheSerialCipher) {
    Keys keys("パスワード");
    for (const Engine engine : kEngines) {
        SplitDataCipher cipher(engine.threads, engine.slice);
        for (CipherKind kind : kKinds) {
            for (size_t size : kSizes) {
                for (int startState : {0, 1}) {
                    // Start state 1 matters to Auto alone here, so the fixed ciphers run once,
                    // from state 0.
                    if (startState == 1 && kind != CipherKind::Auto) continue;
                    SCOPED_TRACE(testing::Message()
                                 << "threads " << engine.threads << " slice " << engine.slice << " kind " << int(kind)
                                 << " size " << size << " state " << startState);
                    const auto plain = Pattern(size, uint32_t(size) * 31 + 5);
                    // Encryption works in place and may store more than the size given, as it
                    // fills up the last unit. The spare kAutoChunk bytes make room for that and
                    // start as zero in both buffers, so they can be compared whole.
                    std::vector<uint8_t> serial(size + kAutoChunk, 0), parallel(size + kAutoChunk, 0);
                    std::copy(plain.begin(), plain.end(), serial.begin());
                    std::copy(plain.begin(), plain.end(), parallel.begin());

                    int serialState = startState, parallelState = startState;
                    const int32_t n = int32_t(size);
                    const int32_t stored = EncryptBuffer(serial.data(), n, kind, keys.keys, serialState);
                    // A start value other than 0 shows that the checksum carries on from what the
                    // caller passes in.
                    uint32_t sum = 0x12345678;
                    ASSERT_EQ(cipher.Encrypt(parallel.data(), n, kind, keys.keys, parallelState, &sum), stored);
                    // Compares the spare bytes too, so a worker that writes past the stored length
                    // is noticed.
                    ASSERT_EQ(parallel, serial);
                    EXPECT_EQ(parallelState, serialState);
                    EXPECT_EQ(sum, SplitChecksum(serial.data(), size_t(stored), 0x12345678));

                    // Decryption has to begin from the state that encryption began from, not from
                    // the one it ended in.
                    serialState = parallelState = startState;
                    EXPECT_EQ(DecryptBuffer(serial.data(), stored, kind, keys.keys, serialState), stored);
                    uint32_t storedSum = 0;
                    // Taken before the call below, which overwrites the stored bytes with plain
                    // ones while its checksum still has to be that of the stored bytes.
                    const uint32_t expectedSum = SplitChecksum(parallel.data(), size_t(stored), 0);
                    ASSERT_EQ(cipher.Decrypt(parallel.data(), stored, kind, keys.keys, parallelState, &storedSum),
                              stored);
                    EXPECT_EQ(storedSum, expectedSum);
                    ASSERT_EQ(parallel, serial);
                    EXPECT_EQ(parallelState, serialState);
                    // Only the first size bytes are the plain data; what the last unit was filled
                    // up with may follow them.
                    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), parallel.begin()));
                }
            }
        }
    }
}

// The workers on each vector path write the bytes of OpenSSL's per-block code.
TEST(SplitDataCipher, EveryCamelliaPathGivesTheTableCodesBytes) {
    Keys keys("パスワード");
    // The path choice holds for the process, not for one cipher object, so the path found here is
    // put back at the end.
    const CamelliaPath widest = CamelliaPathInUse();
    // 100 slices of 3072 bytes and 17 bytes over, so the last piece of work is a short one that
    // ends inside a 16-byte block.
    const size_t size = 300 * 1024 + 17;
    const auto plain = Pattern(size, 77);
    for (CipherKind kind : {CipherKind::Camellia, CipherKind::Auto}) {
        std::vector<uint8_t> table(size + kAutoChunk, 0);
        std::copy(plain.begin(), plain.end(), table.begin());
        // The reference bytes come from the table path. The keys were set up once, before any
        // switch, so one key table has to serve each path.
        UseCamelliaPath(CamelliaPath::Table);
        int state = 0;
        const int32_t stored = EncryptBuffer(table.data(), int32_t(size), kind, keys.keys, state);
        for (CamelliaPath path : {CamelliaPath::Avx, CamelliaPath::Avx2, CamelliaPath::Vaes, CamelliaPath::Avx512}) {
            // A false return means that the processor lacks the path, and the test goes on with
            // the next one.
            if (!UseCamelliaPath(path)) {
                std::printf("skipped: no %s path on this processor\n", CamelliaPathName(path));
                continue;
            }
            SCOPED_TRACE(testing::Message() << CamelliaPathName(path) << " kind " << int(kind));
            SplitDataCipher cipher(4, 3072);
            std::vector<uint8_t> data(size + kAutoChunk, 0);
            std::copy(plain.begin(), plain.end(), data.begin());
            int parallelState = 0;
            ASSERT_EQ(cipher.Encrypt(data.data(), int32_t(size), kind, keys.keys, parallelState), stored);
            EXPECT_EQ(data, table);
            parallelState = 0;
            cipher.Decrypt(data.data(), stored, kind, keys.keys, parallelState);
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), data.begin()));
        }
    }
    UseCamelliaPath(widest);
}

// A split file goes through the cipher buffer by buffer; the Auto state runs on between them.
TEST(SplitDataCipher, BuffersInARowGiveOneStream) {
    Keys keys("k");
    SplitDataCipher cipher(5, 2048);
    // 36864 bytes are 36 whole Auto units of 1024, so nothing is filled up and the buffers need no
    // spare room.
    const auto plain = Pattern(9 * 4096, 77);
    std::vector<uint8_t> whole = plain, parts = plain;
    int wholeState = 0, partsState = 0;
    EncryptBuffer(whole.data(), int32_t(whole.size()), CipherKind::Auto, keys.keys, wholeState);
    // Goes in and out of each call below, so it ends as the checksum of the whole stream. This
    // works because each buffer's length is a multiple of 4.
    uint32_t sum = 0;
    for (size_t at = 0; at < parts.size(); at += 4096)
        cipher.Encrypt(parts.data() + at, 4096, CipherKind::Auto, keys.keys, partsState, &sum);
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(partsState, wholeState);
    EXPECT_EQ(sum, SplitChecksum(whole.data(), whole.size(), 0));

    int state = 0;
    for (size_t at = 0; at < parts.size(); at += 4096)
        cipher.Decrypt(parts.data() + at, 4096, CipherKind::Auto, keys.keys, state);
    EXPECT_EQ(parts, plain);
}

// Several buffers in flight at once (the runner reads the next while the workers encrypt).
TEST(SplitDataCipher, PassesInFlightTogether) {
    Keys keys("pass");
    SplitDataCipher cipher(4, 1024);
    // 5420 bytes is no multiple of 8, 16 or 1024, so each part ends inside a unit whichever cipher
    // is used.
    constexpr size_t kPart = 5 * 1024 + 300;
    constexpr int kParts = 8;
    for (CipherKind kind : kKinds) {
        SCOPED_TRACE(int(kind));
        const auto plain = Pattern(kParts * kPart, 3);
        std::vector<std::vector<uint8_t>> serial, parallel;
        std::vector<int32_t> stored;
        std::vector<uint32_t> sums;
        int serialState = 0;
        for (int i = 0; i < kParts; ++i) {
            std::vector<uint8_t> part(kPart + kAutoChunk, 0);
            std::copy(plain.begin() + i * kPart, plain.begin() + (i + 1) * kPart, part.begin());
            // The plain copy has to be taken before EncryptBuffer turns part into the expected
            // bytes.
            parallel.push_back(part);
            stored.push_back(EncryptBuffer(part.data(), int32_t(kPart), kind, keys.keys, serialState));
            sums.push_back(SplitChecksum(part.data(), size_t(stored.back()), 0));
            serial.push_back(part);
        }
        // Declared after the buffers and so destroyed before them. A pass that goes early waits
        // for its workers, which therefore still find the buffers in place.
        SplitDataCipher::Pass passes[kParts];
        int state = 0;
        for (int i = 0; i < kParts; ++i) {
            // Start gives the stored length and moves the state on at once, before the workers are
            // through. Without that the next pass could not be started while this one is running.
            EXPECT_EQ(cipher.Start(passes[i], parallel[i].data(), int32_t(kPart), true, kind, keys.keys, state, true),
                      stored[i]);
        }
        EXPECT_EQ(state, serialState);
        // Finished in reverse order, since a pass must hand back its own checksum whatever the
        // other passes do.
        for (int i = kParts - 1; i >= 0; --i) EXPECT_EQ(cipher.Finish(passes[i]), sums[i]);
        EXPECT_EQ(parallel, serial);

        // Back again, the passes finished on another thread, as the join's writer does.
        state = 0;
        // The same pass objects are started again, which is possible once Finish has returned for
        // them.
        for (int i = 0; i < kParts; ++i) {
            EXPECT_EQ(cipher.StartDecrypt(passes[i], parallel[i].data(), stored[i], kind, keys.keys, state, true),
                      stored[i]);
        }
        std::thread finisher([&] {
            // The sums are those of the encrypted parts: decryption too takes its checksum over
            // the stored bytes, not over the plain ones.
            for (int i = 0; i < kParts; ++i) EXPECT_EQ(cipher.Finish(passes[i]), sums[i]);
        });
        // The buffers are read only after the join, when each pass has been finished.
        finisher.join();
        for (int i = 0; i < kParts; ++i) {
            EXPECT_TRUE(std::equal(parallel[i].begin(), parallel[i].begin() + kPart, plain.begin() + i * kPart)) << i;
        }
    }
}

// The start value must enter the result exactly once, however many slices there are. The checksum
// is made with XOR, so a start value given to two slices would cancel itself out.
TEST(SplitDataCipher, ChecksumOfPlainData) {
    SplitDataCipher cipher(6, 1024);
    // No bytes, fewer than one 4-byte word, one byte past a slice, seven slices with 3 bytes over,
    // and a longer run.
    for (size_t size : {size_t{0}, size_t{3}, size_t{1025}, size_t{7 * 1024 + 3}, size_t{100000}}) {
        const auto bytes = Pattern(size, 9);
        EXPECT_EQ(cipher.Checksum(bytes.data(), size, 0xabcdef01), SplitChecksum(bytes.data(), size, 0xabcdef01))
            << size;
    }
}

// A pool that the system gave no threads still does the work, on the caller.
TEST(WorkerPool, RunsEveryTaskOfABatch) {
    for (unsigned threads : {0u, 1u, 3u}) {
        WorkerPool pool(threads);
        std::atomic<int> done{0};
        WorkerPool::Batch first, second;
        // Tasks go to the two batches in turn, 25 to each, so each wait has to tell its own tasks
        // from the other batch's. The count is certain only after both waits.
        for (int i = 0; i < 50; ++i) pool.Run(i % 2 ? first : second, [&done] { done.fetch_add(1); });
        pool.Wait(first);
        pool.Wait(second);
        EXPECT_EQ(done.load(), 50);
    }
}

// A task that throws does not end the program from a worker: its exception comes out of the wait
// for its batch, after every other task of the batch has run, and the pool goes on working.
TEST(WorkerPool, AThrowingTaskFailsItsBatchsWait) {
    for (unsigned threads : {0u, 1u, 3u}) {
        WorkerPool pool(threads);
        std::atomic<int> done{0};
        WorkerPool::Batch batch;
        for (int i = 0; i < 20; ++i) {
            // With no worker threads the caller runs the tasks itself. Even then Run must not let
            // the exception out, or the loop would end at task 7 instead of queuing all 20.
            pool.Run(batch, [&done, i] {
                if (i == 7) throw std::runtime_error("task");
                done.fetch_add(1);
            });
        }
        EXPECT_THROW(pool.Wait(batch), std::runtime_error) << threads;
        // Task 7 throws before it counts, which leaves 19 of 20.
        EXPECT_EQ(done.load(), 19);
        // The same batch is used again: the wait that threw has also cleared the exception, so the
        // next wait returns normally and the count reaches 20.
        pool.Run(batch, [&done] { done.fetch_add(1); });
        EXPECT_NO_THROW(pool.Wait(batch));
        EXPECT_EQ(done.load(), 20);
    }
}

// A batch (a cipher pass) that goes before its work is through, as on an error path, waits for the
// work first: its tasks use what the batch's owner holds.
TEST(WorkerPool, ABatchGoingEarlyWaitsForItsTasks) {
    WorkerPool pool(2);
    // Lives outside the block of the batch, so the task can still set it while the batch is going.
    std::atomic<bool> finished{false};
    std::promise<void> started;
    {
        WorkerPool::Batch batch;
        pool.Run(batch, [&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // slow work, not a hand-over
            finished = true;
        });
        // Holds the batch until the task is running, so that the block ends during the sleep and
        // the batch's destructor has something to wait for.
        started.get_future().wait();
    }
    EXPECT_TRUE(finished.load());
}

// A system that gives no threads: the pool does the work on the caller.
TEST(WorkerPool, RefusedThreadsLeaveTheWorkToTheCaller) {
    // Must come before the pool, which asks for its threads when it is constructed.
    const test::RefusedThreads refused;
    WorkerPool pool(3);
    EXPECT_EQ(pool.Threads(), 0u);
    // Shows that the pool did ask and was refused. The exact number is left open, as a pool may
    // stop asking after the first refusal.
    EXPECT_GT(test::RefusedThreads::Refusals(), 0u);
    std::atomic<int> done{0};
    WorkerPool::Batch batch;
    for (int i = 0; i < 10; ++i) pool.Run(batch, [&done] { done.fetch_add(1); });
    pool.Wait(batch);
    EXPECT_EQ(done.load(), 10);
}

}  // namespace
}  // namespace quendra

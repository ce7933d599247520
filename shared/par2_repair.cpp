/*
 * Checks the files of a set slice by slice and rebuilds the bad slices by solving linear equations
 * over GF(2^16). CheckPar2Files comes first and yields the verdict; RebuildPar2Files works from
 * its flags without hashing again, so set, files and verdict must still belong together. The
 * rebuild copies the good slices of unsound files, inverts the matrix of the bad ones, then goes
 * through the slice size in stripes: read recovery data, take out the good slices, multiply by the
 * inverse, write. Memory thus grows with the number of bad slices, at two stripes for each, and
 * not with the slice size.
 */
#include "shared/par2_repair.h"

#include <algorithm>
#include <cstring>

#include "shared/gf16.h"
#include "shared/worker_pool.h"

namespace quendra {

namespace {

constexpr size_t kStripeBytes = 1 << 20;
// What one pool task takes of a stripe, 16 tasks for a full one. It is even, so that no 16-bit
// field element is split between two tasks.
constexpr size_t kPartBytes = 64 << 10;

// The bytes of a slice that lie in the file: with slices of 4, a file of 10 has 4, 4 and 2. The
// slice must be one the file has, or the result falls to 0 or below.
int64_t SliceBytes(const Par2Set& set, const Par2File& file, size_t slice) {
    return std::min(set.sliceSize, file.size - static_cast<int64_t>(slice) * set.sliceSize);
}

// The slices of one file that are all there and hash as the set says; a slice that cannot be read
// is one to rebuild, as on a disc with an unreadable stretch.
void CheckFile(const Par2Set& set, size_t index, int64_t found, Par2RepairIo& io, std::vector<bool>& good) {
    const Par2File& file = set.files[index];
    good.assign(file.slices.size(), false);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(set.sliceSize, kStripeBytes)));
    for (size_t s = 0; s < file.slices.size(); ++s) {
        const int64_t start = static_cast<int64_t>(s) * set.sliceSize;
        const int64_t bytes = SliceBytes(set, file, s);
        // A slice that reaches past the found end stays bad, so a shortened file loses just its
        // tail; with found at -1 every slice stays bad.
        if (found < start + bytes) continue;
        Md5 md5;
        uint32_t crc = 0;
        bool read = true;
        // Runs to the full slice size and not to the file's end, because the set's hashes cover
        // the zero padding.
        for (int64_t done = 0; read && done < set.sliceSize;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), set.sliceSize - done));
            // Of these n bytes, data come from the file. A 3 MiB slice holding 1.5 MiB reads 1
            // MiB, then 0.5 MiB, then nothing.
            const size_t data = static_cast<size_t>(std::clamp<int64_t>(bytes - done, 0, static_cast<int64_t>(n)));
            read = data == 0 || io.ReadFile(index, start + done, buffer.data(), data) == static_cast<int64_t>(data);
            // Clears what an earlier read left in the buffer, which would otherwise be hashed as
            // padding.
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(data), buffer.begin() + static_cast<std::ptrdiff_t>(n), 0);
            md5.Update(buffer.data(), n);
            crc = Crc32(crc, buffer.data(), n);
            done += static_cast<int64_t>(n);
        }
        good[s] = read && md5.Final() == file.slices[s].md5 && crc == file.slices[s].crc;
    }
}

// The inverse of a square matrix over GF(2^16), by Gauss-Jordan elimination; false when it has none.
bool Invert(std::vector<std::vector<uint16_t>>& m) {
    const size_t n = m.size();
    std::vector<std::vector<uint16_t>> inverse(n, std::vector<uint16_t>(n, 0));
    // Every row operation below is done on both matrices; once m has become the identity, this one
    // holds the inverse.
    for (size_t i = 0; i < n; ++i) inverse[i][i] = 1;
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        while (pivot < n && m[pivot][col] == 0) ++pivot;
        // The columns depend on each other, so there is no single solution. m is left half reduced
        // and must not be used.
        if (pivot == n) return false;
        std::swap(m[pivot], m[col]);
        std::swap(inverse[pivot], inverse[col]);
        // A nonzero element to the power 65535 is 1, so its power 65534 is its inverse. It makes
        // the pivot 1.
        const uint16_t scale = Gf16::Power(m[col][col], 65534);
        for (size_t k = 0; k < n; ++k) {
            m[col][k] = Gf16::Multiply(m[col][k], scale);
            inverse[col][k] = Gf16::Multiply(inverse[col][k], scale);
        }
        for (size_t row = 0; row < n; ++row) {
            // Copied before the inner loop, which sets m[row][col] to 0 at k == col while the
            // factor is still needed.
            const uint16_t factor = m[row][col];
            if (row == col || factor == 0) continue;
            for (size_t k = 0; k < n; ++k) {
                // Adding and subtracting are both XOR in this field, so this clears the column in
                // the row.
                m[row][k] ^= Gf16::Multiply(factor, m[col][k]);
                inverse[row][k] ^= Gf16::Multiply(factor, inverse[col][k]);
            }
        }
    }
    m = std::move(inverse);
    return true;
}

// One input slice by file and place, with the logarithm of the constant the recovery slices
// multiply it by.
struct SliceRef {
    size_t file;
    size_t slice;
    uint32_t log;
};

// A power of a power multiplies the logarithms, and powers repeat after 65535: log 4 with exponent
// 20000 gives 80000 % 65535 = 14465. Exponent 0 gives 1, so that recovery slice is the plain XOR
// of the inputs.
uint16_t Coefficient(uint32_t log, uint32_t exponent) {
    return Gf16::Exp(static_cast<uint32_t>(static_cast<uint64_t>(log) * exponent % 65535));
}

}  // namespace

bool Par2Verdict::AllSound() const {
    return std::all_of(files.begin(), files.end(), [](Par2FileState state) { return state == Par2FileState::Sound; });
}

// Sizes are asked on the calling thread, then the files are hashed at the same time, so ReadFile
// must bear calls from several threads for different files.
Par2Verdict CheckPar2Files(const Par2Set& set, Par2RepairIo& io) {
    Par2Verdict verdict;
    const size_t count = set.files.size();
    verdict.files.assign(count, Par2FileState::Missing);
    verdict.goodSlices.resize(count);
    std::vector<int64_t> sizes(count);
    for (size_t i = 0; i < count; ++i) sizes[i] = io.FileSize(i);
    {
        // MD5 takes a slice's bytes one after the other: the files on threads of their own.
        WorkerPool pool(std::min<unsigned>(WorkerPool::MachineCores(), static_cast<unsigned>(count)));
        WorkerPool::Batch batch;
        for (size_t i = 0; i < count; ++i) {
            // Each task writes to its own element of goodSlices, sized beforehand, so no lock is
            // needed. i is copied because the loop moves on while tasks run.
            pool.Run(batch, [&, i] { CheckFile(set, i, sizes[i], io, verdict.goodSlices[i]); });
        }
        pool.Wait(batch);
    }
    for (size_t i = 0; i < count; ++i) {
        const std::vector<bool>& good = verdict.goodSlices[i];
        // True for a file without slices as well, so an empty file found at size 0 is sound.
        const bool whole = std::all_of(good.begin(), good.end(), [](bool g) { return g; });
        // A file with bytes too many can have every slice good and still be damaged by its size;
        // it then adds nothing to needed.
        verdict.files[i] = sizes[i] < 0                                  ? Par2FileState::Missing
                           : whole && sizes[i] == set.files[i].size ? Par2FileState::Sound
                                                                    : Par2FileState::Damaged;
        // A missing file counts with all its slices.
        verdict.needed += static_cast<size_t>(std::count(good.begin(), good.end(), false));
    }
    verdict.available = set.recovery.size();
    return verdict;
}

Par2RebuildResult RebuildPar2Files(const Par2Set& set, const Par2Verdict& verdict, Par2RepairIo& io) {
    if (verdict.needed > verdict.available) return Par2RebuildResult::Unsolvable;
    const std::vector<uint32_t> logs = Par2ConstantLogs(set.SliceCount());
    std::vector<SliceRef> good, bad;
    for (size_t f = 0; f < set.files.size(); ++f) {
        for (size_t s = 0; s < set.files[f].slices.size(); ++s) {
            // The constants go by the running number of the slice over all files, good or bad:
            // after a first file of 3 slices, the second slice of the next file takes logs[4].
            // Another order would give wrong coefficients.
            const SliceRef ref{f, s, logs[good.size() + bad.size()]};
            (verdict.goodSlices[f][s] ? good : bad).push_back(ref);
        }
    }
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(set.sliceSize, kStripeBytes));
    std::vector<uint8_t> buffer(wanted);
    // The sound slices of a damaged file are taken as they are.
    for (const SliceRef& ref : good) {
        if (verdict.files[ref.file] == Par2FileState::Sound) continue;
        const Par2File& file = set.files[ref.file];
        const int64_t start = static_cast<int64_t>(ref.slice) * set.sliceSize;
        const int64_t bytes = SliceBytes(set, file, ref.slice);
        // Copies the file's own bytes without the padding. Output begins here, so the new files
        // are whole only when the result is Rebuilt.
        for (int64_t done = 0; done < bytes;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted), bytes - done));
            if (io.ReadFile(ref.file, start + done, buffer.data(), n) != static_cast<int64_t>(n)) {
                return Par2RebuildResult::ReadFailed;
            }
            if (!io.WriteRebuilt(ref.file, start + done, buffer.data(), n)) return Par2RebuildResult::WriteFailed;
            done += static_cast<int64_t>(n);
        }
    }
    const size_t k = bad.size();
    // Reached with nothing to solve when, for example, a file merely had extra bytes at its end.
    if (k == 0) return Par2RebuildResult::Rebuilt;
    // Recovery slice j is the sum of every input slice times its constant to the power e_j; what the
    // sound slices add is taken away, and the rest is solved for the bad ones.
    std::vector<Par2RecoverySlice> recovery(set.recovery.begin(), set.recovery.begin() + static_cast<std::ptrdiff_t>(k));
    std::vector<std::vector<uint16_t>> matrix(k, std::vector<uint16_t>(k));
    for (size_t j = 0; j < k; ++j) {
        // One row for each recovery slice and one column for each bad slice; k equations are
        // enough for k unknowns.
        for (size_t l = 0; l < k; ++l) matrix[j][l] = Coefficient(bad[l].log, recovery[j].exponent);
    }
    if (!Invert(matrix)) return Par2RebuildResult::Unsolvable;

    WorkerPool pool(WorkerPool::MachineCores());
    // sums starts as the recovery data and ends as the share of the bad slices; outputs takes the
    // solved bytes.
    std::vector<std::vector<uint8_t>> sums(k, std::vector<uint8_t>(wanted)), outputs(k, std::vector<uint8_t>(wanted));
    for (int64_t at = 0; at < set.sliceSize; at += static_cast<int64_t>(wanted)) {
        const size_t length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted), set.sliceSize - at));
        for (size_t j = 0; j < k; ++j) {
            if (io.ReadRecovery(recovery[j].source, recovery[j].dataOffset + at, sums[j].data(), length) !=
                static_cast<int64_t>(length)) {
                return Par2RebuildResult::ReadFailed;
            }
        }
        // The parts of a stripe on every core, each for every recovery slice.
        const auto inParts = [&](auto&& work) {
            // The batch is waited for before the call returns, so buffer and sums are free for the
            // next step; the parts do not overlap.
            WorkerPool::Batch batch;
            for (size_t part = 0; part < length; part += kPartBytes) {
                pool.Run(batch, [&, part] { work(part, std::min(kPartBytes, length - part)); });
            }
            pool.Wait(batch);
        };
        for (const SliceRef& ref : good) {
            const int64_t bytes = SliceBytes(set, set.files[ref.file], ref.slice);
            if (at >= bytes) continue;  // zero bytes add nothing
            const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), bytes - at));
            if (io.ReadFile(ref.file, static_cast<int64_t>(ref.slice) * set.sliceSize + at, buffer.data(), n) !=
                static_cast<int64_t>(n)) {
                return Par2RebuildResult::ReadFailed;
            }
            // The whole stripe is multiplied, so bytes left from the slice before would be added
            // in without this.
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.begin() + static_cast<std::ptrdiff_t>(length), 0);
            inParts([&](size_t part, size_t partBytes) {
                for (size_t j = 0; j < k; ++j) {
                    // Adding a good slice's product a second time cancels it, as x ^ x is 0; what
                    // stays belongs to the bad slices.
                    Gf16MultiplyAdd(sums[j].data() + part, buffer.data() + part, partBytes,
                                    Coefficient(ref.log, recovery[j].exponent));
                }
            });
        }
        inParts([&](size_t part, size_t partBytes) {
            for (size_t l = 0; l < k; ++l) {
                // Gf16MultiplyAdd adds to what is there, so each part must start from zero.
                std::memset(outputs[l].data() + part, 0, partBytes);
                // matrix now holds the inverse: its row l, over all recovery slices, gives bad
                // slice l.
                for (size_t j = 0; j < k; ++j) Gf16MultiplyAdd(outputs[l].data() + part, sums[j].data() + part, partBytes, matrix[l][j]);
            }
        });
        for (size_t l = 0; l < k; ++l) {
            const int64_t bytes = SliceBytes(set, set.files[bad[l].file], bad[l].slice);
            if (at >= bytes) continue;
            // The solved padding is cut off, so that the last slice does not make the file longer.
            const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), bytes - at));
            if (!io.WriteRebuilt(bad[l].file, static_cast<int64_t>(bad[l].slice) * set.sliceSize + at, outputs[l].data(), n)) {
                return Par2RebuildResult::WriteFailed;
            }
        }
    }
    return Par2RebuildResult::Rebuilt;
}

}  // namespace quendra

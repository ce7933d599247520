// Camellia-256 in memory on one core, on every path this processor has: the split-data cipher's
// own call on a buffer that stays in the cache hierarchy, as a worker does it on its slice.
// Usage: camellia_speed [SECONDS_PER_CASE]   Prints MB/s (10^6 bytes) and the verdicts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/camellia_vector.h"
#include "shared/cipher.h"

using namespace quendra;

namespace {

// Times one direction on one core. The key is set before the clock starts, so key setup is not
// counted, and the buffer is worked in place, each call taking the previous call's output as its
// input.
double MegabytesPerSecond(bool encrypt, double seconds) {
    constexpr int32_t kBuffer = 256 * 1024;  // the largest slice of the parallel cipher
    std::vector<uint8_t> data(kBuffer, 0x5a);
    SplitDataKeys keys;
    CamelliaRelease();
    CamelliaSetKey(keys.camellia, "bench-pass", 256);
    int alternation = 0;
    const auto start = std::chrono::steady_clock::now();
    int64_t bytes = 0;
    double elapsed = 0;
    do {
        // Sixteen calls make 4 MiB between two clock readings, which keeps the cost of reading the
        // clock small. The loop tests at its end, so even 0 seconds runs one batch.
        for (int i = 0; i < 16; ++i) {
            if (encrypt)
                EncryptBuffer(data.data(), kBuffer, CipherKind::Camellia, keys, alternation);
            else
                DecryptBuffer(data.data(), kBuffer, CipherKind::Camellia, keys, alternation);
            bytes += kBuffer;
        }
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    CamelliaRelease();
    return double(bytes) / elapsed / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    // Read before the loop switches paths: it picks the row for the verdicts and is set again
    // afterwards.
    const CamelliaPath widest = CamelliaPathInUse();
    std::printf("%-14s %10s %10s %8s\n", "path", "enc_MB/s", "dec_MB/s", "x_table");
    double table[2] = {0, 0}, best[2] = {0, 0};
    // Table must stay first, because the ratio in each printed row divides by its two figures.
    for (CamelliaPath path :
         {CamelliaPath::Table, CamelliaPath::Avx, CamelliaPath::Avx2, CamelliaPath::Vaes, CamelliaPath::Avx512}) {
        if (!UseCamelliaPath(path)) {
            std::printf("%-14s %10s %10s (not on this processor)\n", CamelliaPathName(path), "-", "-");
            continue;
        }
        const double enc = MegabytesPerSecond(true, seconds), dec = MegabytesPerSecond(false, seconds);
        if (path == CamelliaPath::Table) {
            table[0] = enc;
            table[1] = dec;
        }
        if (path == widest) {
            best[0] = enc;
            best[1] = dec;
        }
        // The ratio is the weaker direction's: with table 200 and 200, a path at 1200 and 1000
        // gives 6 and 5 and prints 5.00.
        std::printf("%-14s %10.0f %10.0f %8.2f\n", CamelliaPathName(path), enc, dec,
                    std::min(enc / table[0], dec / table[1]));
    }
    UseCamelliaPath(widest);
    const double slower = std::min(best[0], best[1]);
    // Taken apart from the slower speed, since the two minima may come from different directions:
    // table 100 and 200 against best 1200 and 1400 gives 1200 MB/s from encryption but 7x from
    // decryption.
    const double times = std::min(best[0] / table[0], best[1] / table[1]);
    std::printf("best path %s: %.0f MB/s per core (target >= 1000): %s; %.2fx the table code (target >= 6): %s\n",
                CamelliaPathName(widest), slower, slower >= 1000 ? "met" : "MISSED", times,
                times >= 6 ? "met" : "MISSED");
    return 0;
}

// The GF(2^16) region multiply-add in memory on one core, on every path this processor has, over a
// coding part's 256 KiB: the work of one recovery slice's factor in PAR2 creation.
// Usage: gf16_speed [SECONDS_PER_PATH]   Prints MB/s (10^6 bytes) per path.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/gf16.h"
#include "shared/gf16_paths.h"

using namespace quendra;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
    constexpr size_t kPart = 256 << 10;
    std::vector<uint8_t> source(kPart, 0x5a), target(kPart, 0xa5);
    const Gf16Path chosen = Gf16PathInUse();
    for (const Gf16Path path : {Gf16Path::Portable, Gf16Path::Ssse3, Gf16Path::Avx2, Gf16Path::Avx512}) {
        if (!UseGf16Path(path)) {
            std::printf("%s: not on this processor (skipped)\n", Gf16PathName(path));
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        int64_t bytes = 0;
        double elapsed = 0;
        uint16_t factor = 0x1234;
        do {
            for (int i = 0; i < 16; ++i) {
                Gf16MultiplyAdd(target.data(), source.data(), kPart, factor);
                factor = static_cast<uint16_t>(factor * 3 + 7) | 2;  // never 0 or 1
                bytes += kPart;
            }
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (elapsed < seconds);
        std::printf("%s: %.0f MB/s\n", Gf16PathName(path), double(bytes) / elapsed / 1e6);
    }
    UseGf16Path(chosen);
    return target[0] == 0x42 ? 1 : 0;  // keeps the work from being optimised away
}

// SHA-256 in memory on one core, over slots of 4 MiB as the split takes them, and whether the
// processor has SHA instructions and OpenSSL's block function found them: the whole-file digest of a
// split with restore information cannot go faster than this.
// Usage: sha256_speed [SECONDS]   Prints MB/s (10^6 bytes).
#include <cpuid.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/sha256.h"

// OpenSSL's processor capabilities, as its start-up found them (word 2 holds leaf 7's EBX).
extern "C" unsigned int OPENSSL_ia32cap_P[];

using namespace quendra;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    constexpr unsigned kShaBit = 1u << 29;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool processor = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & kShaBit) != 0;
    constexpr size_t kSlot = 4 << 20;
    std::vector<uint8_t> data(kSlot);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    Sha256 hash;
    hash.Update(data.data(), data.size());  // OpenSSL's capabilities are read by now
    const bool used = (OPENSSL_ia32cap_P[2] & kShaBit) != 0;
    const auto start = std::chrono::steady_clock::now();
    int64_t bytes = 0;
    double elapsed = 0;
    do {
        hash.Update(data.data(), data.size());
        bytes += kSlot;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    const Sha256Digest digest = hash.Final();
    std::printf("sha256: %.0f MB/s (SHA instructions: processor %s, OpenSSL %s)\n", double(bytes) / elapsed / 1e6,
                processor ? "yes" : "no", used ? "uses them" : "does not use them");
    return digest[0] == 0 && digest[1] == 0 ? 1 : 0;  // keeps the work from being optimised away
}

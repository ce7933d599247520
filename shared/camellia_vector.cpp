/*
 * Runs Camellia over the leading blocks of a buffer in groups, using the vector kernels that the
 * processor supports. The path in use is one process-wide atomic, set to the widest available path
 * on first use and replaced by UseCamelliaPath. CamelliaVectorBlocks reads it once per call,
 * passes the data from wider kernels to narrower ones and reports how many blocks they covered.
 * Built without QUENDRA_CAMELLIA_KERNELS, it reports 0 and the caller does all the work.
 */
#include "shared/camellia_vector.h"

#include <atomic>

#include "shared/cpu_features.h"
#ifdef QUENDRA_CAMELLIA_KERNELS
#include "shared/camellia_kernels.h"
#endif

namespace quendra {
namespace {

CamelliaPath Widest() {
    for (const CamelliaPath path :
         {CamelliaPath::Avx512, CamelliaPath::Vaes, CamelliaPath::Avx2, CamelliaPath::Avx}) {
        if (CamelliaPathAvailable(path)) return path;
    }
    return CamelliaPath::Table;
}

// A function-local static, so a call made during another file's static initialization still finds
// it set. Relaxed access is enough because no other data is published through the value.
std::atomic<CamelliaPath>& Chosen() {
    static std::atomic<CamelliaPath> chosen{Widest()};
    return chosen;
}

}  // namespace

bool CamelliaPathAvailable(CamelliaPath path) {
#ifdef QUENDRA_CAMELLIA_KERNELS
    const CpuFeatures& f = ProcessorFeatures();
    switch (path) {
        case CamelliaPath::Table:
            return true;
        case CamelliaPath::Avx:
            return f.aes && f.avx;
        case CamelliaPath::Avx2:
            return f.aes && f.avx2;
        case CamelliaPath::Vaes:
            return f.aes && f.vaes;
        case CamelliaPath::Avx512:
            return f.aes && f.avx512 && f.gfni;
    }
    return false;
#else
    return path == CamelliaPath::Table;
#endif
}

CamelliaPath CamelliaPathInUse() {
    return Chosen().load(std::memory_order_relaxed);
}

bool UseCamelliaPath(CamelliaPath path) {
    if (!CamelliaPathAvailable(path)) return false;
    Chosen().store(path, std::memory_order_relaxed);
    return true;
}

const char* CamelliaPathName(CamelliaPath path) {
    switch (path) {
        case CamelliaPath::Table:
            return "table";
        case CamelliaPath::Avx:
            return "AES-NI/AVX";
        case CamelliaPath::Avx2:
            return "AES-NI/AVX2";
        case CamelliaPath::Vaes:
            return "VAES/AVX2";
        case CamelliaPath::Avx512:
            return "GFNI/AVX-512";
    }
    return "?";
}

std::int64_t CamelliaVectorBlocks(const camellia::Schedule& schedule, bool encrypt, std::uint8_t* data,
                                  std::int64_t blocks) {
#ifdef QUENDRA_CAMELLIA_KERNELS
    const CamelliaPath path = CamelliaPathInUse();
    if (path == CamelliaPath::Table || schedule.bits == 0) return 0;
    const camellia::RoundKeys& keys = encrypt ? schedule.encrypt : schedule.decrypt;
    struct Kernel {
        CamelliaPath path;
        std::int64_t blocks;
        void (*run)(const camellia::RoundKeys&, std::uint8_t*, std::int64_t);
    };
    static constexpr Kernel kKernels[] = {
        {CamelliaPath::Avx512, 64, camellia::BlocksAvx512},
        {CamelliaPath::Vaes, 32, camellia::BlocksVaes},
        {CamelliaPath::Avx2, 32, camellia::BlocksAvx2},
        {CamelliaPath::Avx, 16, camellia::BlocksAvx},
    };
    std::int64_t done = 0;
    // The table runs from widest to narrowest, so each kernel takes what the wider ones left. With
    // Avx512 in use and Vaes available, 100 blocks go as 64, then 32; the last 4 fill no group and
    // 96 is returned.
    for (const Kernel& kernel : kKernels) {
        // The comparison relies on the enumerators being declared from narrow to wide: with Avx2
        // chosen, Vaes and Avx512 are passed over.
        if (kernel.path > path || !CamelliaPathAvailable(kernel.path)) continue;
        const std::int64_t groups = (blocks - done) / kernel.blocks;
        if (groups == 0) continue;
        kernel.run(keys, data + done * 16, groups);
        done += groups * kernel.blocks;
    }
    return done;
#else
    (void)schedule;
    (void)encrypt;
    (void)data;
    (void)blocks;
    return 0;
#endif
}

}  // namespace quendra

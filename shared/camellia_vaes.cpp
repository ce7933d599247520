// Camellia with VAES and AVX2, 32 blocks at a time. Compiled with -mavx2 -mvaes -maes alone.
#include "shared/camellia_avx2_ops.h"
#include "shared/camellia_kernel.h"
#include "shared/camellia_kernels.h"

namespace quendra::camellia {

void BlocksVaes(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
    Kernel<Avx2Ops<true>>::Run(keys, data, groups);
}

}  // namespace quendra::camellia

// Camellia with AES-NI and AVX2, 32 blocks at a time, SubBytes on each half of a register.
// Compiled with -mavx2 -maes alone.
#include "shared/camellia_avx2_ops.h"
#include "shared/camellia_kernel.h"
#include "shared/camellia_kernels.h"

namespace quendra::camellia {

void BlocksAvx2(const RoundKeys& keys, std::uint8_t* data, std::int64_t groups) {
    Kernel<Avx2Ops<false>>::Run(keys, data, groups);
}

}  // namespace quendra::camellia

// Camellia on many blocks at once with the processor's vector instructions, on the widest path
// that the processor and the system offer; chosen once at run time. A processor without AES-NI
// keeps OpenSSL's per-block code.
#pragma once

#include <cstdint>

#include "shared/camellia_schedule.h"

namespace quendra {

enum class CamelliaPath {
    Table,   // OpenSSL's per-block code
    Avx,     // AES-NI, AVX: 16 blocks
    Avx2,    // AES-NI, AVX2: 32 blocks
    Vaes,    // VAES, AVX2: 32 blocks
    Avx512,  // GFNI, AVX-512: 64 blocks
};

bool CamelliaPathAvailable(CamelliaPath path);
CamelliaPath CamelliaPathInUse();
// For tests: the widest path to use from now on (the narrower ones take the rest of a buffer);
// false, and nothing changes, when the processor lacks it.
bool UseCamelliaPath(CamelliaPath path);
const char* CamelliaPathName(CamelliaPath path);

// Processes the leading blocks that fill the path's groups, in place; returns how many. The rest
// are left to the caller.
std::int64_t CamelliaVectorBlocks(const camellia::Schedule& schedule, bool encrypt, std::uint8_t* data,
                                  std::int64_t blocks);

}  // namespace quendra

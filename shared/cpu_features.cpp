/*
 * Reads the processor's feature bits once and combines them with the register state the system
 * saves, so a vector flag is set only if both allow it. Elsewhere than on x86, all flags stay
 * false.
 */
#include "shared/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quendra {
namespace {

#if defined(__x86_64__) || defined(__i386__)
unsigned long long EnabledState() {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

CpuFeatures Read() {
    CpuFeatures f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.ssse3 = (c >> 9 & 1) != 0;  // SSE state needs no XSAVE
    f.pclmul = (c >> 1 & 1) != 0;
    const bool osSaves = (c >> 27 & 1) != 0;
    // XGETBV faults unless this bit is set, so EnabledState must not run before the check.
    if (!osSaves) return f;
    const unsigned long long state = EnabledState();
    const bool vectorState = (state & 0x6) == 0x6;  // SSE and AVX registers
    // A state of 0x07 passes the 0x6 test but not 0xE6: AVX is usable, AVX-512 is not.
    const bool wideState = (state & 0xE6) == 0xE6;  // and the opmask and 512-bit registers
    f.aes = (c >> 25 & 1) != 0;
    f.avx = vectorState && (c >> 28 & 1) != 0 && (c >> 9 & 1) != 0;  // SSSE3 with it
    // Overwrites the leaf 1 registers, so their flags have to be taken before this call.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
    f.avx2 = f.avx && (b >> 5 & 1) != 0;
    f.vaes = f.avx2 && (c >> 9 & 1) != 0;
    f.avx512 = wideState && (b >> 16 & 1) != 0 && (b >> 30 & 1) != 0;
    f.gfni = (c >> 8 & 1) != 0;
    return f;
}
#else
CpuFeatures Read() {
    return {};
}
#endif

}  // namespace

const CpuFeatures& ProcessorFeatures() {
    static const CpuFeatures features = Read();
    return features;
}

}  // namespace quendra

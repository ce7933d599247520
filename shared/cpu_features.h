// What the processor offers and the operating system has enabled of it (CPUID and XGETBV), for the
// choice of vector code at run time. Portable: false everywhere on other processors.
#pragma once

namespace quendra {

struct CpuFeatures {
    bool ssse3 = false;  // byte shuffles on 128-bit registers
    bool pclmul = false;  // carry-less multiplication on 128-bit registers
    bool aes = false;  // AES-NI
    bool avx = false;  // with the system saving the 256-bit state
    bool avx2 = false;
    bool vaes = false;    // AES on 256-bit registers (with AVX2)
    bool avx512 = false;  // F and BW, with the system saving the 512-bit state
    bool gfni = false;
};

// Read once; the same for the whole process.
const CpuFeatures& ProcessorFeatures();

}  // namespace quendra

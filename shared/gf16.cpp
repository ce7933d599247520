/*
 * Multiplies 16-bit field elements through logarithm tables, and adds a multiple of one buffer to
 * another with the widest processor path available. Gf16MultiplyAdd is the bulk entry: it settles
 * the factors 0 and 1 itself, gives longer buffers to a vector kernel and finishes the rest with
 * the portable loop. Both routes derive small per-factor tables from Gf16::Multiply. The shared
 * state is the field tables, built on first use and constant afterwards, and the atomic path
 * choice.
 */
#include "shared/gf16.h"

#include <array>
#include <atomic>
#include <cstring>

#include "shared/cpu_features.h"
#include "shared/gf16_paths.h"

namespace quendra {

namespace {

constexpr uint32_t kPolynomial = 0x1100B;
constexpr uint32_t kOrder = 65535;

// log[0] stays 0, the same as log[1], because zero has no logarithm; callers must handle a zero
// operand before the lookup. The largest sum of two logs is 65534 + 65534 = 131068, inside exp.
struct Tables {
    std::array<uint16_t, 65536> log{};
    std::array<uint16_t, 2 * kOrder> exp{};  // doubled, so that a sum of two logs needs no modulo
    Tables() {
        uint32_t value = 1;
        for (uint32_t n = 0; n < kOrder; ++n) {
            exp[n] = exp[n + kOrder] = static_cast<uint16_t>(value);
            log[value] = static_cast<uint16_t>(n);
            value <<= 1;
            // Bit 16 of the polynomial cancels the bit shifted out, so value fits 16 bits again:
            // 0x8000 doubles to 0x10000 and reduces to 0x100B.
            if (value & 0x10000) value ^= kPolynomial;
        }
    }
};

const Tables& FieldTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

uint16_t Gf16::Multiply(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const Tables& t = FieldTables();
    return t.exp[t.log[a] + t.log[b]];
}

uint16_t Gf16::Exp(uint32_t n) {
    return FieldTables().exp[n % kOrder];
}

uint16_t Gf16::Power(uint16_t base, uint32_t exponent) {
    // The exponent is tested first, so zero to the power zero gives 1.
    if (exponent == 0) return 1;
    if (base == 0) return 0;
    const Tables& t = FieldTables();
    // The product needs 64 bits: a log of up to 65534 times a 32-bit exponent overflows uint32_t.
    return t.exp[static_cast<uint32_t>((static_cast<uint64_t>(t.log[base]) * exponent) % kOrder)];
}

namespace {

#ifdef QUENDRA_GF16_KERNELS
Gf16Path Widest() {
    for (const Gf16Path path : {Gf16Path::Avx512, Gf16Path::Avx2, Gf16Path::Ssse3}) {
        if (Gf16PathAvailable(path)) return path;
    }
    return Gf16Path::Portable;
}
#else
Gf16Path Widest() {
    return Gf16Path::Portable;
}
#endif

// The first call picks the widest path. Relaxed access is enough because no other data is
// published through this value.
std::atomic<Gf16Path>& Chosen() {
    static std::atomic<Gf16Path> chosen{Widest()};
    return chosen;
}

// The product of a word with the factor is the XOR of the products of its two bytes: two tables of
// 256 entries stay in the cache where one of 65536 would not.
void PortableMultiplyAdd(uint8_t* target, const uint8_t* source, size_t length, uint16_t factor) {
    uint16_t low[256], high[256];
    for (uint32_t b = 0; b < 256; ++b) {
        low[b] = Gf16::Multiply(static_cast<uint16_t>(b), factor);
        high[b] = Gf16::Multiply(static_cast<uint16_t>(b << 8), factor);
    }
    for (size_t i = 0; i + 1 < length; i += 2) {
        // The word 0x1234 is stored as 0x34, 0x12, so its product is low[0x34] ^ high[0x12].
        const uint16_t product = low[source[i]] ^ high[source[i + 1]];
        target[i] ^= static_cast<uint8_t>(product);
        target[i + 1] ^= static_cast<uint8_t>(product >> 8);
    }
}

// A factor of 1 (every slice's for the first recovery slice) is a plain XOR.
void Add(uint8_t* target, const uint8_t* source, size_t length) {
    size_t i = 0;
    // memcpy allows unaligned buffers. Byte order does not matter, since XOR carries nothing
    // between bytes; 30 bytes take three blocks and six single steps.
    for (; i + 8 <= length; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, target + i, 8);
        std::memcpy(&b, source + i, 8);
        a ^= b;
        std::memcpy(target + i, &a, 8);
    }
    for (; i < length; ++i) target[i] ^= source[i];
}

#ifdef QUENDRA_GF16_KERNELS
// Splits the word into four nibbles, as a byte shuffle can look up only 16 entries. Rows 2k and 2k
// + 1 hold the low and high product bytes for nibble k: n = 10 with k = 2 stands for the word
// 0x0A00.
Gf16NibbleTables NibbleTables(uint16_t factor) {
    Gf16NibbleTables t;
    for (int k = 0; k < 4; ++k) {
        for (uint32_t n = 0; n < 16; ++n) {
            const uint16_t product = Gf16::Multiply(static_cast<uint16_t>(n << (4 * k)), factor);
            t.bytes[2 * k][n] = static_cast<uint8_t>(product);
            t.bytes[2 * k + 1][n] = static_cast<uint8_t>(product >> 8);
        }
    }
    return t;
}
#endif

}  // namespace

bool Gf16PathAvailable(Gf16Path path) {
#ifdef QUENDRA_GF16_KERNELS
    const CpuFeatures& f = ProcessorFeatures();
    switch (path) {
        case Gf16Path::Portable:
            return true;
        case Gf16Path::Ssse3:
            return f.ssse3;
        case Gf16Path::Avx2:
            return f.avx2;
        case Gf16Path::Avx512:
            return f.avx512;
    }
    return false;
#else
    return path == Gf16Path::Portable;
#endif
}

Gf16Path Gf16PathInUse() {
    return Chosen().load(std::memory_order_relaxed);
}

bool UseGf16Path(Gf16Path path) {
    // A refused path leaves the current choice as it was; storing it would let a kernel run
    // instructions the processor lacks.
    if (!Gf16PathAvailable(path)) return false;
    Chosen().store(path, std::memory_order_relaxed);
    return true;
}

const char* Gf16PathName(Gf16Path path) {
    switch (path) {
        case Gf16Path::Portable:
            return "portable";
        case Gf16Path::Ssse3:
            return "SSSE3";
        case Gf16Path::Avx2:
            return "AVX2";
        case Gf16Path::Avx512:
            return "AVX-512BW";
    }
    return "?";
}

void Gf16MultiplyAdd(uint8_t* target, const uint8_t* source, size_t length, uint16_t factor) {
    if (factor == 0) return;
    // An odd last byte is left untouched, as it is only half a word.
    length &= ~static_cast<size_t>(1);
    if (factor == 1) return Add(target, source, length);
    size_t done = 0;
#ifdef QUENDRA_GF16_KERNELS
    const Gf16Path path = Gf16PathInUse();
    if (path != Gf16Path::Portable && length >= 32) {
        const Gf16NibbleTables tables = NibbleTables(factor);
        switch (path) {
            case Gf16Path::Ssse3:
                done = Gf16MultiplyAddSsse3(target, source, length, tables);
                break;
            case Gf16Path::Avx2:
                done = Gf16MultiplyAddAvx2(target, source, length, tables);
                break;
            case Gf16Path::Avx512:
                done = Gf16MultiplyAddAvx512(target, source, length, tables);
                break;
            case Gf16Path::Portable:
                break;
        }
    }
#endif
    // done counts the bytes already handled and must be even, or the portable loop would pair
    // bytes of different words. If 64 of 70 bytes are done, it takes the last six.
    if (done < length) PortableMultiplyAdd(target + done, source + done, length - done, factor);
}

}  // namespace quendra

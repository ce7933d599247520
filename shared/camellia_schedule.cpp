/*
 * Expands a Camellia key into round keys for both directions and runs single blocks through them
 * in plain 64-bit arithmetic. ScheduleKey mixes the key with F into intermediate 128-bit values
 * and takes rotated halves of these as subkeys; Lay then writes them out twice, once in encryption
 * order and once reversed. Because the order is settled there, ScalarBlock has no notion of
 * direction: the set of round keys passed to it decides. Bytes are packed most significant first
 * throughout, whatever the byte order of the host.
 */
#include "shared/camellia_schedule.h"

#include "shared/camellia_sbox.h"

namespace quendra::camellia {
namespace {

struct U128 {
    std::uint64_t hi = 0, lo = 0;
};

// Rotations of 64 or more swap the halves first, leaving 0 to 63 bits to shift: 94 becomes a swap
// and 30.
U128 RotateLeft128(U128 v, int n) {
    n &= 127;
    if (n >= 64) {
        v = {v.lo, v.hi};
        n -= 64;
    }
    // Without this return a remainder of 0 would shift by 64 below, which is undefined for a
    // 64-bit value.
    if (n == 0) return v;
    return {v.hi << n | v.lo >> (64 - n), v.lo << n | v.hi >> (64 - n)};
}

// One table serves all four boxes: 2 and 3 rotate its output left or right by one bit, 4 rotates
// the input left, and any other number gives the plain table.
std::uint8_t Box(int box, std::uint8_t x) {
    switch (box) {
        case 2:
            return std::uint8_t(kSbox1[x] << 1 | kSbox1[x] >> 7);
        case 3:
            return std::uint8_t(kSbox1[x] >> 1 | kSbox1[x] << 7);
        case 4:
            return kSbox1[std::uint8_t(x << 1 | x >> 7)];
    }
    return kSbox1[x];
}

// Byte 0 is the most significant one. The sums in y must agree with those in Kernel::Round, which
// reaches them through shared partial sums.
std::uint64_t F(std::uint64_t in, std::uint64_t key) {
    static constexpr int kBoxes[8] = {1, 2, 3, 4, 2, 3, 4, 1};
    const std::uint64_t x = in ^ key;
    std::uint8_t t[8];
    for (int i = 0; i < 8; ++i) t[i] = Box(kBoxes[i], std::uint8_t(x >> (56 - 8 * i)));
    const std::uint8_t y[8] = {
        std::uint8_t(t[0] ^ t[2] ^ t[3] ^ t[5] ^ t[6] ^ t[7]), std::uint8_t(t[0] ^ t[1] ^ t[3] ^ t[4] ^ t[6] ^ t[7]),
        std::uint8_t(t[0] ^ t[1] ^ t[2] ^ t[4] ^ t[5] ^ t[7]), std::uint8_t(t[1] ^ t[2] ^ t[3] ^ t[4] ^ t[5] ^ t[6]),
        std::uint8_t(t[0] ^ t[1] ^ t[5] ^ t[6] ^ t[7]),        std::uint8_t(t[1] ^ t[2] ^ t[4] ^ t[6] ^ t[7]),
        std::uint8_t(t[2] ^ t[3] ^ t[4] ^ t[5] ^ t[7]),        std::uint8_t(t[0] ^ t[3] ^ t[4] ^ t[5] ^ t[6]),
    };
    std::uint64_t out = 0;
    for (int i = 0; i < 8; ++i) out = out << 8 | y[i];
    return out;
}

std::uint32_t Rotl32(std::uint32_t v) {
    return v << 1 | v >> 31;
}

std::uint64_t Fl(std::uint64_t x, std::uint64_t k) {
    std::uint32_t x1 = std::uint32_t(x >> 32), x2 = std::uint32_t(x);
    // The order matters: x1 is mixed with the x2 just changed. FlInverse undoes the two steps in
    // reverse, so it can recompute both masks from the values it holds.
    x2 ^= Rotl32(x1 & std::uint32_t(k >> 32));
    x1 ^= x2 | std::uint32_t(k);
    return std::uint64_t(x1) << 32 | x2;
}

std::uint64_t FlInverse(std::uint64_t y, std::uint64_t k) {
    std::uint32_t y1 = std::uint32_t(y >> 32), y2 = std::uint32_t(y);
    y1 ^= y2 | std::uint32_t(k);
    y2 ^= Rotl32(y1 & std::uint32_t(k >> 32));
    return std::uint64_t(y1) << 32 | y2;
}

void PutBytes(std::uint64_t v, SpreadByte* out) {
    for (int i = 0; i < 8; ++i) {
        for (std::uint8_t& copy : out[i]) copy = std::uint8_t(v >> (56 - 8 * i));
    }
}

// Reads the first of the 16 equal copies that PutBytes wrote.
std::uint64_t GetBytes(const SpreadByte* in) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | in[i][0];
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

std::uint64_t GetBlock(const std::uint8_t* p) {
    return Load64(p);
}

void PutBlock(std::uint64_t v, std::uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(v >> (56 - 8 * i));
}

// The subkeys in the order of RFC 3713's encryption.
struct Subkeys {
    std::uint64_t kw[4];
    std::uint64_t k[24];
    std::uint64_t ke[6];
};

// For decryption whiten and finish trade places, the rounds run backwards, and the layers do too,
// with the two subkeys of each exchanged. With 18 rounds there are two layers, so round[0] gets
// k[17] and fl[0] gets ke[3] followed by ke[2].
void Lay(const Subkeys& s, int rounds, bool decrypt, RoundKeys& out) {
    const int layers = rounds / 6 - 1;
    out.rounds = rounds;
    // Decryption meets the same subkeys from the other end.
    PutBytes(s.kw[decrypt ? 2 : 0], out.whiten);
    PutBytes(s.kw[decrypt ? 3 : 1], out.whiten + 8);
    for (int r = 0; r < rounds; ++r) PutBytes(s.k[decrypt ? rounds - 1 - r : r], out.round[r]);
    for (int l = 0; l < layers; ++l) {
        const int layer = decrypt ? layers - 1 - l : l;
        PutBytes(s.ke[2 * layer + (decrypt ? 1 : 0)], out.fl[l]);
        PutBytes(s.ke[2 * layer + (decrypt ? 0 : 1)], out.fl[l] + 8);
    }
    PutBytes(s.kw[decrypt ? 0 : 2], out.finish);
    PutBytes(s.kw[decrypt ? 1 : 3], out.finish + 8);
}

}  // namespace

void ScheduleKey(Schedule& schedule, const std::uint8_t* key, int bits) {
    static constexpr std::uint64_t kSigma[6] = {0xA09E667F3BCC908BULL, 0xB67AE8584CAA73B2ULL, 0xC6EF372FE94F82BEULL,
                                                0x54FF53A5F1D36F1CULL, 0x10E527FADE682D1DULL, 0xB05688C2B3E6C1FDULL};
    // Any other length returns before the key is read and leaves the schedule as it was.
    if (bits != 128 && bits != 192 && bits != 256) return;
    const U128 kl{Load64(key), Load64(key + 8)};
    U128 kr;
    // A 192-bit key fills the missing last 64 bits with the complement of the 64 before them; for
    // 128 bits kr stays zero.
    if (bits == 192) kr = {Load64(key + 16), ~Load64(key + 16)};
    if (bits == 256) kr = {Load64(key + 16), Load64(key + 24)};

    std::uint64_t d1 = kl.hi ^ kr.hi, d2 = kl.lo ^ kr.lo;
    // Each line uses the half changed by the line before, so these steps can't be reordered.
    d2 ^= F(d1, kSigma[0]);
    d1 ^= F(d2, kSigma[1]);
    d1 ^= kl.hi;
    d2 ^= kl.lo;
    d2 ^= F(d1, kSigma[2]);
    d1 ^= F(d2, kSigma[3]);
    const U128 ka{d1, d2};
    d1 = ka.hi ^ kr.hi;
    d2 = ka.lo ^ kr.lo;
    d2 ^= F(d1, kSigma[4]);
    d1 ^= F(d2, kSigma[5]);
    // Only the longer keys take subkeys from kb; the 128-bit branch ignores it.
    const U128 kb{d1, d2};

    Subkeys s{};
    auto pair = [](std::uint64_t* to, U128 v, int n) {
        const U128 r = RotateLeft128(v, n);
        to[0] = r.hi;
        to[1] = r.lo;
    };
    int rounds = 0;
    if (bits == 128) {
        rounds = 18;
        pair(s.kw, kl, 0);
        pair(s.k + 0, ka, 0);
        pair(s.k + 2, kl, 15);
        pair(s.k + 4, ka, 15);
        pair(s.ke + 0, ka, 30);
        pair(s.k + 6, kl, 45);
        // Here just one half of each rotation becomes a subkey, and the two come from different
        // values, so pair does not fit.
        s.k[8] = RotateLeft128(ka, 45).hi;
        s.k[9] = RotateLeft128(kl, 60).lo;
        pair(s.k + 10, ka, 60);
        pair(s.ke + 2, kl, 77);
        pair(s.k + 12, kl, 94);
        pair(s.k + 14, ka, 94);
        pair(s.k + 16, kl, 111);
        pair(s.kw + 2, ka, 111);
    } else {
        rounds = 24;
        pair(s.kw, kl, 0);
        pair(s.k + 0, kb, 0);
        pair(s.k + 2, kr, 15);
        pair(s.k + 4, ka, 15);
        pair(s.ke + 0, kr, 30);
        pair(s.k + 6, kb, 30);
        pair(s.k + 8, kl, 45);
        pair(s.k + 10, ka, 45);
        pair(s.ke + 2, kl, 60);
        pair(s.k + 12, kr, 60);
        pair(s.k + 14, kb, 60);
        pair(s.k + 16, kl, 77);
        pair(s.ke + 4, ka, 77);
        pair(s.k + 18, kr, 94);
        pair(s.k + 20, ka, 94);
        pair(s.k + 22, kl, 111);
        pair(s.kw + 2, kb, 111);
    }
    Lay(s, rounds, false, schedule.encrypt);
    Lay(s, rounds, true, schedule.decrypt);
    schedule.bits = bits;
    // The intermediate keys are key material too.
    volatile std::uint8_t* wipe = reinterpret_cast<volatile std::uint8_t*>(&s);
    // The writes go through a volatile pointer so that the compiler keeps them although s is not
    // read again.
    for (std::size_t i = 0; i < sizeof s; ++i) wipe[i] = 0;
}

void ScalarBlock(const RoundKeys& keys, std::uint8_t block[16]) {
    std::uint64_t d1 = GetBlock(block) ^ GetBytes(keys.whiten);
    std::uint64_t d2 = GetBlock(block + 8) ^ GetBytes(keys.whiten + 8);
    for (int r = 0; r < keys.rounds; r += 2) {
        // A layer comes before rounds 6, 12 and, with 24 rounds, 18, using fl[0], fl[1] and fl[2];
        // none follows the last round.
        if (r > 0 && r % 6 == 0) {
            d1 = Fl(d1, GetBytes(keys.fl[r / 6 - 1]));
            d2 = FlInverse(d2, GetBytes(keys.fl[r / 6 - 1] + 8));
        }
        d2 ^= F(d1, GetBytes(keys.round[r]));
        d1 ^= F(d2, GetBytes(keys.round[r + 1]));
    }
    // The halves leave exchanged, d2 first. That lets the reversed keys undo a block through this
    // same function.
    PutBlock(d2 ^ GetBytes(keys.finish), block);
    PutBlock(d1 ^ GetBytes(keys.finish + 8), block + 8);
}

}  // namespace quendra::camellia

// The classifier with NEON, which every 64-bit ARM processor has: sixteen
// bytes at once. NEON has no movemask: each byte's result is weighted by
// its bit within its half of the sixteen, and the halves summed pairwise.
#include "classify.h"

#include <arm_neon.h>

// The sixteen results in v (each 0 or 0xff) as sixteen bits, byte i in bit i.
static std::uint64_t bits16(uint8x16_t v)
{
    static const uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t m = vandq_u8(v, vld1q_u8(weights));
    // Three pairwise additions leave the low half's sum in byte 0 and the
    // high half's in byte 1.
    m = vpaddq_u8(m, m);
    m = vpaddq_u8(m, m);
    m = vpaddq_u8(m, m);
    return std::uint64_t{vgetq_lane_u8(m, 0)} | std::uint64_t{vgetq_lane_u8(m, 1)} << 8;
}

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    const uint8x16_t limit = vdupq_n_u8(32);
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; k++)
            bits |= bits16(vcltq_u8(vld1q_u8(p + w * classify_chunk + 16 * k), limit)) << (16 * k);
        ctl[w] = bits;
    }
}

// The smallest byte of every sixteen, then the smallest of those.
bool classify_any(const unsigned char* p, std::size_t n)
{
    uint8x16_t least = vdupq_n_u8(0xff);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        least = vminq_u8(least, vld1q_u8(p + i));
    for (; i < n; i++)
        if (p[i] < 32)
            return true;
    return vminvq_u8(least) < 32;
}

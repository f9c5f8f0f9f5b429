// The plain classifier, for processors without a vector kernel (32-bit
// x86 without SSE2, s390x): eight bytes at a time in a 64-bit word.
#include "classify.h"

#include <bit>
#include <cstring>

// One bit for each of the eight bytes at p that is below 32, byte i in bit i.
static std::uint64_t bits8(const unsigned char* p)
{
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7f, high = 0x8080808080808080;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // A byte's high bit ends up set in t when its low seven bits are 32 or
    // more; no byte carries into the next. Below 32 means neither that nor
    // its own high bit.
    std::uint64_t t = (x & low7) + 0x6060606060606060;
    std::uint64_t below = ~(t | x) & high;
    // Gather the eight flags, one a byte, into the top byte by one
    // multiplication; the bytes' order in the word decides the multiplier.
    constexpr std::uint64_t gather =
        std::endian::native == std::endian::little ? 0x0102040810204080 : 0x8040201008040201;
    return ((below >> 7) * gather) >> 56;
}

void classify_plain(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 8; k++)
            bits |= bits8(p + w * classify_chunk + 8 * k) << (8 * k);
        ctl[w] = bits;
    }
}

// The plain classifier, for processors without a vector kernel (s390x,
// and 32-bit x86 without SSE2): a word of bytes at a time (ctl_word),
// eight in a 64-bit word, or four in a 32-bit one on a 32-bit processor,
// where 64-bit arithmetic takes pairs of instructions and a 64-bit
// multiplication three. The quick test, classify_any_plain(), ors the
// words' flags (ctl_flags()) and looks at them once.
#include "classify.h"

#include <bit>
#include <cstring>

// One bit for each of the bytes of a word at p that is below 32, byte i in
// bit i.
template <typename Word>
static Word bits_of(const unsigned char* p)
{
    constexpr int bytes = sizeof(Word);
    Word x;
    std::memcpy(&x, p, bytes);
    Word below = ctl_flags(x);
    // Gather the flags, at the bottom of each byte, into the top byte by one
    // multiplication: byte i's flag moves to bit i of the top byte, from
    // where the bytes' order in the word puts it. The products land on
    // bits of their own, so none carries.
    constexpr Word gather = [] {
        Word g = 0;
        for (int i = 0; i < bytes; i++) {
            int from = std::endian::native == std::endian::little ? 8 * i : 8 * (bytes - 1 - i);
            g |= Word{1} << (8 * bytes - bytes + i - from);
        }
        return g;
    }();
    static_assert(sizeof(Word) != 8 || std::endian::native != std::endian::little || gather == 0x0102040810204080);
    return ((below >> 7) * gather) >> (8 * bytes - bytes);
}

bool classify_any_plain(const unsigned char* p, std::size_t n)
{
    ctl_word below = 0;
    std::size_t i = 0;
    for (; i + sizeof(ctl_word) <= n; i += sizeof(ctl_word)) {
        ctl_word x;
        std::memcpy(&x, p + i, sizeof x);
        below |= ctl_flags(x);
    }
    for (; i < n; i++)
        if (p[i] < 32)
            return true;
    return below != 0;
}

void classify_plain(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    using word = ctl_word;
    constexpr std::size_t bytes = sizeof(word), parts = sizeof(std::uint64_t) / bytes;
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        // The bits are gathered in words of the processor's own size, eight
        // words of bytes to each.
        word part[parts] = {};
        for (std::size_t k = 0; k < classify_chunk / bytes; k++)
            part[k / 8] |= bits_of<word>(p + w * classify_chunk + bytes * k) << (bytes * (k % 8));
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < parts; i++)
            bits |= std::uint64_t{part[i]} << (8 * bytes * i);
        ctl[w] = bits;
    }
}

// The classifier with SSE2, which every x86-64 processor has, and 32-bit
// x86 ones since 2001, where classify_x86_32.cpp chooses it when the
// processor has it: sixteen bytes at once. Adding 96 with unsigned
// saturation sets a byte's top bit exactly when it is 32 or more; movemask
// gathers the top bits, and the control bytes are the bits left clear.
// Both functions are built for SSE2 even where the target does not promise
// it, as they are called only where the processor has it.
#include "classify.h"

#include <emmintrin.h>

// The smallest byte of every sixteen, then the same test on it; 128 bytes
// a round, which takes 5% fewer instructions in all than 64 on long lines,
// where most reads are only looked at for a line end (callgrind, W=80,
// bench/corpus.py lines3000).
[[gnu::target("sse2")]] bool classify_any_sse2(const unsigned char* p, std::size_t n)
{
    const auto* v = reinterpret_cast<const __m128i*>(p);
    __m128i least = _mm_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128, v += 8) {
        __m128i two = _mm_min_epu8(_mm_loadu_si128(v), _mm_loadu_si128(v + 1));
        __m128i other_two = _mm_min_epu8(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3));
        __m128i four = _mm_min_epu8(two, other_two);
        two = _mm_min_epu8(_mm_loadu_si128(v + 4), _mm_loadu_si128(v + 5));
        other_two = _mm_min_epu8(_mm_loadu_si128(v + 6), _mm_loadu_si128(v + 7));
        least = _mm_min_epu8(least, _mm_min_epu8(four, _mm_min_epu8(two, other_two)));
    }
    for (; i + 16 <= n; i += 16, v++)
        least = _mm_min_epu8(least, _mm_loadu_si128(v));
    for (; i < n; i++)
        if (p[i] < 32)
            return true;
    return _mm_movemask_epi8(_mm_adds_epu8(least, _mm_set1_epi8(96))) != 0xffff;
}

// One bit for each of the sixteen bytes at v that is 32 or more.
[[gnu::target("sse2"), gnu::always_inline]] static inline std::uint32_t text16(const __m128i* v, __m128i lift)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(_mm_loadu_si128(v), lift)));
}

[[gnu::target("sse2")]] void classify_sse2(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    const __m128i lift = _mm_set1_epi8(96);
    const auto* v = reinterpret_cast<const __m128i*>(p);
    // Two rounds to a turn of the loop: on x86-64, 1.5% fewer
    // instructions in all than one (callgrind, W=80, bench/corpus.py
    // mixed).
#pragma GCC unroll 2
    for (std::size_t w = 0; w < n / classify_chunk; w++, v += 4) {
        // Joined in 32-bit halves, which a 32-bit processor does in one
        // instruction each: two fifths fewer instructions there than
        // joining in 64 bits, and as many either way on x86-64
        // (callgrind's count for this function alone).
        std::uint32_t low = text16(v, lift) | text16(v + 1, lift) << 16;
        std::uint32_t high = text16(v + 2, lift) | text16(v + 3, lift) << 16;
        ctl[w] = ~(low | std::uint64_t{high} << 32);
    }
}

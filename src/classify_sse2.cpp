// The classifier with SSE2, which every x86-64 processor has: sixteen
// bytes at once. A byte is below 32 when its unsigned maximum with 31 is
// 31; movemask gathers the results.
#include "classify.h"

#include <emmintrin.h>

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    const __m128i top = _mm_set1_epi8(31);
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 4; k++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w * classify_chunk + 16 * k));
            __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(v, top), top);
            bits |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(below))) << (16 * k);
        }
        ctl[w] = bits;
    }
}

// The classifier with SSE2, which every x86-64 processor has: sixteen
// bytes at once. Adding 96 with unsigned saturation sets a byte's top bit
// exactly when it is 32 or more; movemask gathers the top bits, and the
// control bytes are the bits left clear.
#include "classify.h"

#include <emmintrin.h>

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    const __m128i lift = _mm_set1_epi8(96);
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        std::uint64_t text = 0;
        for (int k = 0; k < 4; k++) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w * classify_chunk + 16 * k));
            text |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(v, lift)))) << (16 * k);
        }
        ctl[w] = ~text;
    }
}

// The classifier with SSE2, which every x86-64 processor has, and 32-bit
// x86 ones since 2001, where classify_x86_32.cpp chooses it when the
// processor has it: sixteen bytes at once. Adding 96 with unsigned saturation sets a byte's top bit
// exactly when it is 32 or more; movemask gathers the top bits, and the
// control bytes are the bits left clear.
#include "classify.h"

#include <emmintrin.h>

// Built for SSE2 even where the target does not promise it, as it is
// called only where the processor has it.
[[gnu::target("sse2")]] void classify_sse2(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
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

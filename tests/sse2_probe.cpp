// Runs one SSE2 instruction, on a value the compiler cannot know, and says
// so: on a processor without SSE2 it is stopped by SIGILL first.
#include <emmintrin.h>

#include <cstdio>

[[gnu::target("sse2"), gnu::noinline]] static int add_sse2(int x)
{
    __m128i v = _mm_cvtsi32_si128(x);
    return _mm_cvtsi128_si32(_mm_add_epi32(v, v));
}

int main(int argc, char**)
{
    std::printf("SSE2 ran: %d\n", add_sse2(argc));
    return 0;
}

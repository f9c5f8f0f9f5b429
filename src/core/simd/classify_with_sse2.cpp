// The target promises SSE2: every x86-64 processor has it, and a 32-bit
// x86 build for processors that have it says so (-msse2).
#include "classify.h"

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    classify_sse2(p, n, ctl);
}

bool classify_any(const unsigned char* p, std::size_t n)
{
    return classify_any_sse2(p, n);
}

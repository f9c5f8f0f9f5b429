// A 32-bit x86 processor may lack SSE2, so the kernel is chosen when the
// program starts: SSE2 where the processor has it (every one since 2001;
// Windows 8 and later need it), the plain one otherwise. The record loops
// are chosen by the same answer (filter.cpp). On mixed lines at
// W=80 the program takes 3.89 instructions a byte in all with the SSE2
// kernel, 6.30 with the plain one (callgrind, bench/work.sh on the i686
// build, the plain one's with the processor taken to lack SSE2).
#include "classify.h"

#include <cpuid.h>

// The processor's answers, read by cpuid_has_sse2() (classify.h).
static bool has_sse2()
{
    auto max_leaf = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
    unsigned a, b, c, d = 0;
    if (max_leaf >= 1)
        __cpuid(1, a, b, c, d);
    return cpuid_has_sse2(max_leaf, d);
}

const bool x86_sse2 = has_sse2();

// The SSE2 kernel, inlined into a function built for SSE2 like itself:
// its loop takes two rounds a turn only where it is inlined, as the
// link-time optimizer drops its unrolling when it builds it out of line,
// and a function built without SSE2 cannot take it in. On mixed lines at
// W=80, 2.98 instructions a byte in all, where calling it took 3.01
// (callgrind, bench/work.sh on the i686 build).
[[gnu::target("sse2")]] static void classify_sse2_unrolled(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    classify_sse2(p, n, ctl);
}

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    if (x86_sse2)
        classify_sse2_unrolled(p, n, ctl);
    else
        classify_plain(p, n, ctl);
}

bool classify_any(const unsigned char* p, std::size_t n)
{
    return x86_sse2 ? classify_any_sse2(p, n) : classify_any_plain(p, n);
}

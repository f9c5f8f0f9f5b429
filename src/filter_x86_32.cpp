// A 32-bit x86 processor may lack SSE2, so the run, with the record loops
// and the stream's inline hot path in them, is built twice and chosen when
// the program starts, by the answer that chose the classifier
// (classify_x86_32.cpp). Built for SSE2 (filter_sse2.cpp), it makes each
// record of sixteen-byte moves: on mixed lines, 3.01 instructions a byte
// in all at W=80 and 2.58 at W=4, where the plain build (filter_plain.cpp),
// four-byte moves, took 3.89 and 2.90 (9b4f9b3 against 57b9dd7,
// bench/work.sh); 2.98 and 2.55 with the SSE2 classifier's loop unrolled
// too (classify_x86_32.cpp). On a processor without SSE2, 6.29 and 5.30,
// as before.
//
// No SSE2 instruction may reach the plain build. Inline functions and
// templates compiled in both would be merged by the linker (or by the
// link-time optimizer) into one copy, which the plain build could then
// call: so every function of the SSE2 build, its own and the inline ones
// of the headers it uses, is renamed to end in _sse2 (FIXREC_SSE2_COPY in
// CMakeLists.txt), and none of its code has a name in common with the
// rest. The compiler inlines a function into another only where the
// callee's instructions are the caller's too, so the plain code never
// takes in an SSE2 one. tests/sse2_apart.sh checks the programs built:
// no function uses an SSE register unless its name says SSE; and the
// i686 Linux build's case tables run under qemu on a processor without
// SSE2 (cmake/cross-under-qemu.cmake).
#include "classify.h"
#include "filter.h"

int fixrec_run(int argc, char** argv)
{
    return x86_sse2 ? fixrec_run_sse2(argc, argv) : fixrec_run_plain(argc, argv);
}

// The plain classifier: a byte at a time, for processors without a vector
// version, and the reference that the vector versions must agree with.
#include "classify.h"

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    for (std::size_t w = 0; w < n / classify_chunk; w++) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < classify_chunk; i++)
            bits |= std::uint64_t{p[w * classify_chunk + i] < 32} << i;
        ctl[w] = bits;
    }
}

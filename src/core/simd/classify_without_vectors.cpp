// A target without a vector kernel classifies with the plain one.
#include "classify.h"

void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl)
{
    classify_plain(p, n, ctl);
}

bool classify_any(const unsigned char* p, std::size_t n)
{
    return classify_any_plain(p, n);
}

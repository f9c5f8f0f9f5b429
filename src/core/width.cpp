#include "width.h"

static bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::int32_t parse_width(const char* arg)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(arg);
    while (is_space(*p))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // The value stops growing at INT32_MAX, so any number of digits stays
    // in range.
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return negative ? 0 : static_cast<std::int32_t>(value);
}

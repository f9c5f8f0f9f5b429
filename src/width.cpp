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
    // The magnitude stops growing one past INT32_MAX, which is all that
    // either sign can use; any number of digits then stays in range.
    constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 1;
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value < limit ? value : INT32_MAX);
}

// Writing a whole run of bytes through the platform seam.
#pragma once

#include "platform.h"

// Writes all n bytes to h, however many calls it takes. Returns 0 once
// they are written, else the failed call's result (plat_failed or
// plat_gone).
inline long write_all(plat_handle h, const unsigned char* p, long n)
{
    while (n > 0) {
        long r = plat_write(h, p, static_cast<std::size_t>(n));
        if (r == plat_interrupted)
            continue;
        if (r < 0)
            return r;
        p += r;
        n -= r;
    }
    return 0;
}

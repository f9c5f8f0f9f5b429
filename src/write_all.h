// Writing a whole run of bytes through the platform seam.
#pragma once

#include "platform.h"

enum class write_result {
    done,    // every byte is written
    failed,  // a call failed: plat_reason() tells why
    gone,    // the reader of the output has gone (plat_gone)
};

// Writes all n bytes to h, however many calls it takes.
inline write_result write_all(plat_handle h, const unsigned char* p, long n)
{
    while (n > 0) {
        long r = plat_write(h, p, static_cast<std::size_t>(n));
        if (r == plat_interrupted)
            continue;
        if (r < 0)
            return r == plat_gone ? write_result::gone : write_result::failed;
        p += r;
        n -= r;
    }
    return write_result::done;
}

// Writing a whole run of bytes through the platform seam.
#pragma once

#include "platform.h"

// Writes all n bytes to h, however many calls it takes.
inline write_result write_all(plat_handle h, const unsigned char* p, long n)
{
    return write_all(plat_write, h, p, n);
}

/*
 * Joins a failure's parts in a fixed buffer and writes them together, then stays silent until
 * say_open() clears the flag.
 */
#include "message.h"

#include "seam.h"

#include <cstring>

static bool told;

void say_open()
{
    told = false;
}

void say(const char* what, const char* reason)
{
    if (told)
        return;
    told = true;
    char line[512];
    std::size_t n = 0;
    const char* parts[] = {"fixrec: ", what, reason ? ": " : "", reason ? reason : "", plat_eol};
    for (const char* part : parts) {
        std::size_t k = std::strlen(part);
        // n never passes 512, so the subtraction cannot wrap: at n = 500, a part of 30 bytes is
        // cut to 12.
        if (k > sizeof line - n)
            k = sizeof line - n;
        std::memcpy(line + n, part, k);
        n += k;
    }
    // Nothing is left to tell of a failure here.
    write_all(seam_write, plat_stderr, reinterpret_cast<const unsigned char*>(line), static_cast<long>(n));
}

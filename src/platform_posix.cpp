// POSIX side of the platform seam: read(2) and write(2) on descriptors
// 0, 1 and 2; a console is a terminal.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

const char plat_eol[] = "\n";

static int last_errno;

static long result(ssize_t r)
{
    if (r >= 0)
        return static_cast<long>(r);
    if (errno == EINTR)
        return plat_interrupted;
    last_errno = errno;
    return plat_failed;
}

long plat_read(plat_handle h, unsigned char* buf, std::size_t n)
{
    return result(read(static_cast<int>(h), buf, n));
}

long plat_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    long r = result(write(static_cast<int>(h), buf, n));
    if (r == 0) {
        // No progress on a non-empty write: retrying could spin forever.
        last_errno = EIO;
        return plat_failed;
    }
    return r;
}

// A terminal, not any character device: /dev/null must count as a file,
// so that output sent there is block-buffered like any other redirection.
bool plat_is_console(plat_handle h)
{
    return isatty(static_cast<int>(h)) == 1;
}

const char* plat_reason()
{
    return std::strerror(last_errno);
}

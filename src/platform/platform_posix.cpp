// POSIX side of the platform seam: read(2) and write(2) on descriptors
// 0, 1 and 2, waiting in poll(2) where the caller left one non-blocking; a
// console is a terminal.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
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

// A descriptor that the caller left non-blocking answers "would block"
// where a blocking one waits; fixrec waits for it instead, and goes on.
static bool would_block()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// False when the wait itself failed, errno saying why: that is the
// failure of the read or write that waited, as a wait that cannot be made
// would otherwise be tried again without end. Interrupted, the call that
// waited is simply made again. Marked cold: rare, and kept out of the way
// of the calls that read and write, which the compiler folds into the
// streams: inlined, it cost the record loop 2.7% more instructions
// (callgrind, W=80, bench/corpus.py mixed).
[[gnu::cold]] static bool wait_until_ready(int fd, short events)
{
    pollfd p = {fd, events, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

long plat_read(plat_handle h, unsigned char* buf, std::size_t n)
{
    int fd = static_cast<int>(h);
    ssize_t r;
    while ((r = read(fd, buf, n)) < 0 && would_block())
        if (!wait_until_ready(fd, POLLIN))
            break;
    return result(r);
}

long plat_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    int fd = static_cast<int>(h);
    ssize_t w;
    while ((w = write(fd, buf, n)) < 0 && would_block())
        if (!wait_until_ready(fd, POLLOUT))
            break;
    long r = result(w);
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

bool plat_input_is_output()
{
    struct stat in, out;
    if (fstat(0, &in) != 0 || fstat(1, &out) != 0)
        return false;
    if (!S_ISREG(in.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return false;
    off_t at = lseek(0, 0, SEEK_CUR);
    return at >= 0 && at < in.st_size;
}

const char* plat_reason()
{
    return std::strerror(last_errno);
}

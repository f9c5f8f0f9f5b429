// POSIX side of fixrec-check's files: open(2), read(2) and close(2). The
// shell has expanded the wildcards, and names and text are bytes already.
#include "check_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int last_errno;

files_handle files_open(const char* name)
{
    int fd;
    do
        fd = open(name, O_RDONLY | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        last_errno = errno;
        return files_none;
    }
    return fd;
}

long files_read(files_handle f, unsigned char* buf, std::size_t n)
{
    ssize_t r;
    do
        r = read(static_cast<int>(f), buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        last_errno = errno;
    return static_cast<long>(r);
}

void files_close(files_handle f)
{
    close(static_cast<int>(f));
}

bool files_is_output(files_handle f)
{
    struct stat in, out;
    if (fstat(static_cast<int>(f), &in) != 0 || fstat(1, &out) != 0)
        return false;
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

const char* files_reason()
{
    return std::strerror(last_errno);
}

void files_arguments(int*, char***) {}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
}

// POSIX side of fixrec-check's files: open(2), read(2), opendir(3) and the rest. The
// shell has expanded the wildcards, and names and text are bytes already.
#include "check_files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps the POSIX file calls: a descriptor travels as a files_handle from files_open() or
// files_create() through reads or writes to its close, while the folder and name calls work on
// paths alone. Where a failure is to be explained, errno is copied to last_errno at once, before
// another call can overwrite it, and files_reason() turns it into text later. There is one such
// slot for the whole process and success does not clear it, so the reason must be asked for before
// another call here fails.
static int last_errno;

files_handle files_open(const char* name)
{
    int fd;
    // A signal can interrupt the open before it is done (EINTR), which says nothing of the file,
    // so it is tried again.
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
    // Inode numbers repeat across file systems, so the device must match too. Only a regular file
    // counts: a terminal that is both input and output is no loop.
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// The text may be overwritten by the next strerror(), so a caller that keeps it must copy it.
const char* files_reason()
{
    return std::strerror(last_errno);
}

void files_arguments(int*, char***) {}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
}

const char files_separator = '/';

bool files_ends_part(char c)
{
    return c == '/';
}

files_type files_type_of(const char* name, bool follow)
{
    struct stat st;
    // A link that leads nowhere is thus missing when followed, but other when not.
    if ((follow ? stat(name, &st) : lstat(name, &st)) != 0) {
        last_errno = errno;
        return files_type::missing;
    }
    return S_ISREG(st.st_mode) ? files_type::regular : S_ISDIR(st.st_mode) ? files_type::folder : files_type::other;
}

bool files_list(const char* folder, std::vector<files_entry>* names)
{
    names->clear();
    DIR* d = opendir(folder);
    if (!d) {
        last_errno = errno;
        return false;
    }
    std::string path = folder;
    // The length with the slash: "src" gives 4, so resize(stem) cuts the last name off and leaves
    // "src/".
    std::size_t stem = path.size() + 1;
    path += '/';
    // readdir() returns null both at the end and on failure; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        files_type type;
        switch (e->d_type) {
        case DT_REG: type = files_type::regular; break;
        case DT_DIR: type = files_type::folder; break;
        case DT_UNKNOWN:
            // Some file systems leave the type to a call of its own.
            path.resize(stem);
            path += e->d_name;
            type = files_type_of(path.c_str(), false);
            break;
        // Symbolic links land here, so a walk does not follow them.
        default: type = files_type::other; break;
        }
        names->push_back({e->d_name, type});
        // files_type_of() may have left an errno that would make a normal end look like a failure.
        errno = 0;
    }
    // Saved first, as closedir() may change it.
    int read_errno = errno;
    closedir(d);
    if (read_errno != 0) {
        last_errno = read_errno;
        return false;
    }
    return true;
}

bool files_name_before(const std::string& a, const std::string& b)
{
    // Compares bytes as unsigned: "B" (66) comes before "a" (97), and non-ASCII letters after
    // both.
    return a < b;
}

bool files_same_name(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

bool files_identity(const char* name, files_id* id)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return false;
    *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool files_make_folder(const char* name)
{
    if (mkdir(name, 0777) == 0)
        return true;
    last_errno = errno;
    struct stat st;
    // errno is tested before stat() can change it. A link to a folder passes; a file of that name
    // does not.
    return errno == EEXIST && stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

files_handle files_create(const char* name)
{
    int fd;
    do
        fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        last_errno = errno;
        return files_none;
    }
    return fd;
}

bool files_write_file(files_handle f, const unsigned char* p, std::size_t n)
{
    // A write may take only part: 400 of 1000 bytes moves p on by 400 and leaves 600 for the next
    // turn.
    while (n > 0) {
        ssize_t r = write(static_cast<int>(f), p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            // A write of 0 sets no errno, so a full disk is given as the reason; going on might
            // never end.
            last_errno = r < 0 ? errno : ENOSPC;
            return false;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool files_close_written(files_handle f)
{
    // A file system that writes late (NFS) may tell of a failure only here;
    // EINTR leaves the descriptor closed on Linux, so it is not retried.
    if (close(static_cast<int>(f)) == 0 || errno == EINTR)
        return true;
    last_errno = errno;
    return false;
}

bool files_rename(const char* from, const char* to)
{
    // Both names must be on one file system, or rename() fails.
    if (rename(from, to) == 0)
        return true;
    last_errno = errno;
    return false;
}

bool files_remove(const char* name)
{
    if (unlink(name) == 0 || errno == ENOENT)
        return true;
    last_errno = errno;
    return false;
}

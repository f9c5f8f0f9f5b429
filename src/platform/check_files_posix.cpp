// POSIX side of fixrec-check's files: open(2), read(2), opendir(3) and the rest. The
// shell has expanded the wildcards, and names and text are bytes already.
#include "check_files.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static int last_errno;
// The program's own words for a failure, where the system's would
// mislead (ELOOP's "Too many levels of symbolic links" for a link that
// is not followed), or null.
static const char* last_words;

files_handle files_open(const char* name)
{
    int fd;
    last_words = nullptr;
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
    last_words = nullptr;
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
    return last_words ? last_words : std::strerror(last_errno);
}

void files_arguments(int*, char***) {}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
}

const char files_separator = '/';
const bool files_folds_case = false;

bool files_ends_part(char c)
{
    return c == '/';
}

static files_type type_of_mode(mode_t mode)
{
    return S_ISREG(mode) ? files_type::regular
           : S_ISDIR(mode) ? files_type::folder
           : S_ISLNK(mode) ? files_type::link
                           : files_type::other;
}

files_type files_type_of(const char* name)
{
    struct stat st;
    if (stat(name, &st) != 0) {
        last_errno = errno;
        return files_type::missing;
    }
    return type_of_mode(st.st_mode);
}

// Retried while interrupted, the errno kept.
static int open_at(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        last_errno = errno;
    return fd;
}


static files_handle failed_as(const char* words)
{
    last_words = words;
    return files_none;
}

files_handle files_open_folder(const char* path)
{
    last_words = nullptr;
    int fd = open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && last_errno == ENOTDIR)
        return failed_as("not a folder");
    return fd < 0 ? files_none : fd;
}

files_handle files_open_folder_in(files_handle in, const char* name, bool make)
{
    last_words = nullptr;
    if (make && mkdirat(static_cast<int>(in), name, 0777) != 0 && errno != EEXIST) {
        last_errno = errno;
        return files_none;
    }
    int fd = open_at(static_cast<int>(in), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0)
        return fd;
    // What is there instead, in words: a link is never followed.
    if (last_errno == ELOOP || last_errno == ENOTDIR) {
        files_type t = files_type_in(in, name);
        if (t == files_type::link)
            return failed_as("is a link: left alone");
        if (t != files_type::missing)
            return failed_as("not a folder");
    }
    return files_none;
}

void files_close_folder(files_handle folder)
{
    close(static_cast<int>(folder));
}

bool files_make_folder(const char* path)
{
    last_words = nullptr;
    if (mkdir(path, 0777) == 0)
        return true;
    last_errno = errno;
    struct stat st;
    if (errno == EEXIST && stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        last_words = "not a folder";
    }
    return false;
}

bool files_id_of(files_handle f, files_id* id)
{
    struct stat st;
    if (fstat(static_cast<int>(f), &st) != 0) {
        last_errno = errno;
        return false;
    }
    *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    return true;
}

bool files_list(files_handle folder, std::vector<files_entry>* names)
{
    names->clear();
    last_words = nullptr;
    // The listing reads from a descriptor of its own, which closedir() closes.
    int fd = open_at(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) {
            last_errno = errno;
            close(fd);
        }
        return false;
    }
    struct stat here;
    std::uint64_t device = fstat(fd, &here) == 0 ? static_cast<std::uint64_t>(here.st_dev) : 0;
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        files_type type;
        switch (e->d_type) {
        case DT_REG: type = files_type::regular; break;
        case DT_DIR: type = files_type::folder; break;
        case DT_LNK: type = files_type::link; break;
        case DT_UNKNOWN:
            // Some file systems leave the type to a call of its own.
            type = files_type_in(folder, e->d_name);
            break;
        default: type = files_type::other; break;
        }
        names->push_back({e->d_name, type, {device, static_cast<std::uint64_t>(e->d_ino), true}});
        errno = 0;
    }
    int read_errno = errno;
    closedir(d);
    if (read_errno != 0) {
        last_errno = read_errno;
        return false;
    }
    return true;
}

files_type files_type_in(files_handle folder, const char* name)
{
    struct stat st;
    if (fstatat(static_cast<int>(folder), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        last_errno = errno;
        return files_type::missing;
    }
    return type_of_mode(st.st_mode);
}

files_handle files_open_listed(files_handle folder, const files_entry& listed)
{
    last_words = nullptr;
    // Without waiting: a FIFO put in the file's place would hold the run
    // until a writer came.
    int fd = open_at(static_cast<int>(folder), listed.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return last_errno == ELOOP ? failed_as("is no longer the file listed: not read") : files_none;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (listed.id.known && (static_cast<std::uint64_t>(st.st_dev) != listed.id.device ||
                             static_cast<std::uint64_t>(st.st_ino) != listed.id.index))) {
        close(fd);
        return failed_as("is no longer the file listed: not read");
    }
    // O_NONBLOCK stays: it changes nothing for a regular file's reads.
    return fd;
}

static bool was_there;

files_handle files_create_in(files_handle folder, const char* name)
{
    last_words = nullptr;
    int fd = open_at(static_cast<int>(folder), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    was_there = fd < 0 && last_errno == EEXIST;
    if (was_there && files_type_in(folder, name) == files_type::link)
        last_words = "is a link: left alone";
    return fd < 0 ? files_none : fd;
}

bool files_was_there()
{
    return was_there;
}

bool files_write_file(files_handle f, const unsigned char* p, std::size_t n)
{
    last_words = nullptr;
    while (n > 0) {
        ssize_t r = write(static_cast<int>(f), p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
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
    last_words = nullptr;
    // A file system that writes late (NFS) may tell of a failure only here;
    // EINTR leaves the descriptor closed on Linux, so it is not retried.
    if (close(static_cast<int>(f)) == 0 || errno == EINTR)
        return true;
    last_errno = errno;
    return false;
}

bool files_rename_in(files_handle folder, const char* from, const char* to)
{
    last_words = nullptr;
    if (renameat(static_cast<int>(folder), from, static_cast<int>(folder), to) == 0)
        return true;
    last_errno = errno;
    return false;
}

bool files_remove_in(files_handle folder, const char* name)
{
    last_words = nullptr;
    if (unlinkat(static_cast<int>(folder), name, 0) == 0 || errno == ENOENT)
        return true;
    last_errno = errno;
    return false;
}

files_handle files_lock_in(files_handle folder, const char* name, bool* busy)
{
    last_words = nullptr;
    *busy = false;
    // Read only, as a lock needs no more, so that a lock file that another
    // user made serves too.
    int fd = open_at(static_cast<int>(folder), name, O_RDONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (last_errno == ELOOP)
            last_words = "is a link: left alone";
        return files_none;
    }
    int r;
    do
        r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return fd;
    last_errno = errno;
    *busy = errno == EWOULDBLOCK;
    close(fd);
    return files_none;
}

std::uint64_t files_run_number()
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(t.tv_nsec) ^
           static_cast<std::uint64_t>(t.tv_sec) << 20;
}

// Opened the other way round, so that the handle still fails as a closed
// one does (its findings told as not written), while no file opened later
// is taken for it.
void files_standard_handles()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
}

bool files_name_before(const std::string& a, const std::string& b)
{
    return a < b;
}

bool files_same_name(const char* a, const char* b, bool fold)
{
    return fold ? strcasecmp(a, b) == 0 : std::strcmp(a, b) == 0;
}

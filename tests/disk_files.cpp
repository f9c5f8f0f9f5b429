// fake_files.h on a real disk: each tree in a folder of its own, made the
// current one, for the system's own check_files_posix.cpp to walk and
// write in. What only the disk in memory can do (a hook, failures,
// folding, permissions, which root would pass anyway) leaves the test out.
#include "fake_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fake_files {

const bool in_memory = false;

std::function<void(const call&)> hook;
std::vector<std::string> calls;
long faults_hit;
std::size_t read_chunk;
long space_left;
bool listing_tells_ids;
std::uint64_t run_number;
std::string misuse;

struct disk_state {
    fs::path base;  // the program's own folder, below which each tree has one
    int trees;
    bool beyond;  // asked for what a real disk cannot do
    std::vector<int> locks;  // held as another process would
    std::set<std::string> fds;  // open before the run
};
static disk_state disk;

[[noreturn]] static void test_error(const std::string& what)
{
    std::fprintf(stderr, "disk files: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

static void remove_base()
{
    if (!disk.base.empty()) {
        std::error_code e;
        fs::current_path(disk.base.parent_path(), e);
        fs::remove_all(disk.base, e);
    }
}

static std::set<std::string> open_fds()
{
    std::set<std::string> found;
    std::error_code e;
    for (const fs::directory_entry& d : fs::directory_iterator("/proc/self/fd", e))
        found.insert(d.path().filename().string());
    return found;
}

bool left_out()
{
    return disk.beyond || hook != nullptr;
}

void reset()
{
    if (disk.base.empty()) {
        disk.base = fs::temp_directory_path() / ("check_tree_disk_test-" + std::to_string(getpid()));
        fs::create_directories(disk.base);
        std::atexit(remove_base);
    }
    for (int fd : disk.locks)
        close(fd);
    disk.locks.clear();
    fs::current_path(disk.base);
    fs::remove_all(disk.base / std::to_string(disk.trees));
    fs::path tree = disk.base / std::to_string(++disk.trees);
    fs::create_directory(tree);
    fs::current_path(tree);
    disk.beyond = false;
    hook = nullptr;
    calls.clear();
    faults_hit = 0;
    read_chunk = 0;
    space_left = -1;
    listing_tells_ids = true;
    misuse.clear();
    disk.fds = open_fds();
}

static void make_parents(const std::string& path)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
}

void put(const entry& e)
{
    make_parents(e.path);
    std::error_code ec;
    if (e.what == kind::folder && fs::is_directory(fs::symlink_status(e.path, ec)))
        return;
    if (e.what != kind::file)
        fs::remove_all(e.path, ec);
    switch (e.what) {
    case kind::folder: fs::create_directory(e.path); break;
    case kind::link: fs::create_symlink(e.data, e.path); break;
    case kind::fifo:
        // Its bytes would need a writer.
        disk.beyond = disk.beyond || !e.data.empty();
        if (mkfifo(e.path.c_str(), 0666) != 0)
            test_error(e.path);
        break;
    case kind::file: {
        // Made beside the name, then moved to it, so that it is another
        // file than the one it replaces, which would free its inode for
        // it had it gone first.
        std::string beside = e.path + ".put";
        FILE* f = std::fopen(beside.c_str(), "wb");
        if (!f || std::fwrite(e.data.data(), 1, e.data.size(), f) != e.data.size() || std::fclose(f) != 0 ||
            std::rename(beside.c_str(), e.path.c_str()) != 0)
            test_error(e.path);
        break;
    }
    }
}

void build(const std::vector<entry>& tree)
{
    for (const entry& e : tree)
        put(e);
}

void remove(const std::string& path)
{
    fs::remove_all(path);
}

void hard_link(const std::string& path, const std::string& to)
{
    make_parents(to);
    fs::create_hard_link(path, to);
}

void mount(const std::string&, std::uint64_t, bool)
{
    disk.beyond = true;
}

void unreadable(const std::string&)
{
    disk.beyond = true;
}

void read_only(const std::string&)
{
    disk.beyond = true;
}

void stdout_is(const std::string&)
{
    disk.beyond = true;
}

void fail(const char*, const std::string&, const char*, long)
{
    disk.beyond = true;
}

// flock() is held by an open file, so that one opened here stands for
// another process's.
void lock_held(const std::string& path)
{
    make_parents(path);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
        test_error(path);
    disk.locks.push_back(fd);
}

static std::string read_all(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        test_error(path);
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Each name below folder, in the order of their bytes, a folder's names after it.
static void each_below(const std::string& folder, const std::function<void(const std::string&, kind)>& f)
{
    std::set<std::string> names;
    for (const fs::directory_entry& d : fs::directory_iterator(folder.empty() ? "." : folder))
        names.insert(d.path().filename().string());
    for (const std::string& name : names) {
        std::string p = joined(folder, name);
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            test_error(p);
        kind what = S_ISDIR(st.st_mode) ? kind::folder
                    : S_ISLNK(st.st_mode) ? kind::link
                    : S_ISFIFO(st.st_mode) ? kind::fifo
                                           : kind::file;
        f(p, what);
        if (what == kind::folder)
            each_below(p, f);
    }
}

std::string dump()
{
    std::string out;
    each_below("", [&](const std::string& p, kind what) {
        std::string data = what == kind::file ? read_all(p) : what == kind::link ? fs::read_symlink(p).string() : "";
        out += line_of(p, what, data);
    });
    return out;
}

std::vector<std::string> paths()
{
    std::vector<std::string> found;
    each_below("", [&](const std::string& p, kind what) { found.push_back(what == kind::folder ? p + "/" : p); });
    return found;
}

bool is_file(const std::string& path)
{
    std::error_code e;
    return fs::is_regular_file(fs::symlink_status(path, e));
}

std::string bytes_of(const std::string& path)
{
    return is_file(path) ? read_all(path) : std::string();
}

// What the run left open, but its lock and the folder that holds it,
// which it holds until the next run begins; that folder may be another
// run's.
long end_run()
{
    long left = 0;
    for (const std::string& fd : open_fds()) {
        if (disk.fds.count(fd))
            continue;
        std::error_code e;
        fs::path to = fs::read_symlink("/proc/self/fd/" + fd, e);
        if (!e && to.filename() != ".fixrec-check.lock" && !fs::exists(to / ".fixrec-check.lock", e))
            left++;
    }
    return left;
}

}  // namespace fake_files

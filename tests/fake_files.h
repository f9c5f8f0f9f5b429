// A file seam for in-process tests, in place of the system's
// (src/platform/check_files.h): a tree in memory of folders, files with their
// bytes, links and FIFOs, each with its identity, so that fixrec-check's
// walks and conversions run whole in a test, and what they leave on the
// disk can be read back byte for byte. As on POSIX, the calls by path
// (files_open, files_open_folder, files_type_of, files_make_folder)
// follow links, and those in an open folder never do. Failures come
// where a test asks for them, a hook may change the tree between two
// calls, and what standard output and error are written goes to
// fake_platform's fake::out and fake::err.
//
// The same calls build, show and read a real folder instead, the
// current one for the run, in disk_files.cpp: linked with the system's
// own check_files_posix.cpp, the same tests run there too, as far as a
// real disk can do what they ask.
#pragma once

#include "check_files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake_files {

enum class kind : std::uint8_t { file, folder, link, fifo };

// One name of a tree: its path below the fake's top ("src/a.cbl"; the
// current folder of the run is the top), what it is, and its bytes (a
// file, or what a FIFO gives) or where it points (a link, as given).
struct entry {
    std::string path;
    kind what;
    std::string data;
};

entry file(const std::string& path, const std::string& bytes);
entry folder(const std::string& path);
entry link(const std::string& path, const std::string& to);
entry fifo(const std::string& path, const std::string& bytes = "");

// An empty tree, no failures, no hook, nothing held, as at the start of
// a test.
void reset();

// Whether the disk is the one in memory. A real one has no hook, no
// failures, no folding, no permissions and no FIFO with bytes in it, and
// tells no calls: a test that asks for one of them since reset() is left
// out there (left_out()).
extern const bool in_memory;
bool left_out();

// Puts each entry in the tree, the folders above it made as needed,
// replacing whatever was at its name (so a hook may swap one for another).
void build(const std::vector<entry>& tree);
void put(const entry& e);

// Removes what is at path, a folder with all in it; the files stay
// readable through handles open on them, as on a real disk.
void remove(const std::string& path);

// Gives the file at path a second name, to (a hard link: one identity).
void hard_link(const std::string& path, const std::string& to);

// The folder at path, what is below it, and what is made there later, are
// on a file system of their own: device, and whether it finds names case
// aside (vfat, a share from Windows). Path "" is the whole tree.
void mount(const std::string& path, std::uint64_t device, bool folds);

// The file or folder at path cannot be read or opened ("Permission
// denied"); or, a folder, nothing can be made, removed or renamed in it.
void unreadable(const std::string& path);
void read_only(const std::string& path);

// The file at path is where standard output writes (files_is_output).
void stdout_is(const std::string& path);

// Another process holds the lock of the file at path, made if needed.
void lock_held(const std::string& path);

// What the tree holds: every name below the top, in the order of their
// bytes, one a line: "src/" a folder, "src/a.cbl: \"bytes\"" a file with
// its bytes as a C string, "src/l -> ../x" a link, "src/p: FIFO" a FIFO.
std::string dump();
// The paths of dump() alone, a folder's with its "/".
std::vector<std::string> paths();
// The same lines for a tree given as build() takes it, for comparison
// with dump(): the folders above each entry are listed too.
std::string listing(const std::vector<entry>& tree);

// One line of dump(); the parts of a path, "." and empty ones left out;
// name's path in folder ("" the top).
std::string line_of(const std::string& path, kind what, const std::string& data);
std::vector<std::string> parts_of(const std::string& path);
std::string joined(const std::string& folder, const std::string& name);

// The bytes of the file at path; empty when there is none (is_file tells).
std::string bytes_of(const std::string& path);
bool is_file(const std::string& path);

// --- Calls of the seam.

// One call: the function's name ("files_list"), the path it is about
// (the folder listed, or folder/name for a call in an open folder), its
// number among all the calls of the run so far, from 1, and whether it
// has been made yet.
struct call {
    const char* fn;
    std::string path;
    long count;
    bool after;
};

// Run just before and just after each call (files_write to a standard
// handle aside), where a test changes the tree: a swap between a listing
// and an open, a link at a name just before it is made.
extern std::function<void(const call&)> hook;

// Every call made, as "fn path", in order.
extern std::vector<std::string> calls;

// The nth call of fn (counted among those about path, when path is not
// empty) fails with that reason, the system's words: those below.
void fail(const char* fn, const std::string& path, const char* reason, long nth = 1);
extern long faults_hit;  // failures that a call really returned

// The system's words for the failures a test may ask for.
extern const char no_such[];    // ENOENT
extern const char denied[];     // EACCES
extern const char no_space[];   // ENOSPC
extern const char io_error[];   // EIO
extern const char exists[];     // EEXIST
extern const char not_dir[];    // ENOTDIR
extern const char is_dir[];     // EISDIR
extern const char too_many[];   // ELOOP
extern const char would_block[];  // EWOULDBLOCK

extern std::size_t read_chunk;    // most bytes a read gives; 0: as asked
extern long space_left;           // bytes that files may still be given; -1: no end
extern bool listing_tells_ids;    // files_list gives each name's identity
extern std::uint64_t run_number;  // what files_run_number() gives next

// Whatever the program did that a system would refuse or leak: a handle
// closed twice or by the wrong call, a read of a folder... Empty when all
// was well.
extern std::string misuse;

// A run has returned: any handle it left open is closed, and counted,
// but its lock and the folder it took it in (or tried to), which a run
// holds until the next run begins or the program ends; reset() lets them
// go with the tree.
long end_run();

}  // namespace fake_files

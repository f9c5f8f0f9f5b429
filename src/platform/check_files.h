// What fixrec-check asks of the system besides fixrec's own seam
// (platform.h, whose standard handles it also uses): files opened by name,
// its arguments as the system gives them, and text shown right on a
// console. One implementation per platform (check_files_posix.cpp,
// check_files_win32.cpp).
#pragma once

#include "platform.h"
#include "write_all.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An open file, or files_none.
using files_handle = std::intptr_t;
constexpr files_handle files_none = -1;

// Opens the file of that name (UTF-8) for reading; files_none when it
// cannot be, files_reason() telling why.
files_handle files_open(const char* name);

// Reads up to n bytes: the count, 0 at the end, or -1 when the read
// failed, files_reason() telling why.
long files_read(files_handle f, unsigned char* buf, std::size_t n);

void files_close(files_handle f);

// Whether the open file is the regular file that standard output writes
// to: reading it would read back the findings written there, without end.
bool files_is_output(files_handle f);

// The system's text for the last failed files_open or files_read.
const char* files_reason();

// The arguments as UTF-8, with wildcards in the names of files expanded
// where the system's command line leaves that to the program. May point
// *argv at a vector of its own, which lasts for the run.
void files_arguments(int* argc, char*** argv);

// --- Trees: folders walked, and records written beside them.
//
// Below a folder named on the command line, and below the output folder,
// every name is one part, taken in a folder that is open already: a link
// met there is never followed, and a part swapped for a link while the
// run goes on is refused, not followed. Only a name given on the command
// line is opened by its path, links and all.

// What a name is. In a walk a symbolic link (a reparse point on Windows)
// is a link, whatever it points to, so that it is never followed.
enum class files_type : std::uint8_t { missing, regular, folder, link, other };

// What the name is, following a link at its end (a name given on the
// command line). missing also when it cannot be told, files_reason()
// telling why.
files_type files_type_of(const char* name);

// Which file or folder on disk it is: its device and inode on POSIX, its
// volume and file index on Windows. known is false where the listing of
// a folder does not tell it.
struct files_id {
    std::uint64_t device, index;
    bool known;
};

// One name in a folder, UTF-8, what it is, not following links, and
// which file it is where the listing tells that.
struct files_entry {
    std::string name;
    files_type type;
    files_id id;
};

// Opens the folder of that path, following links (a name given on the
// command line, or the output folder as named); files_none when it cannot
// be, files_reason() telling why ("Not a directory" for a file).
files_handle files_open_folder(const char* path);

// Opens the folder name in the open folder in, not following a link: a
// link, or anything but a folder, is files_none, files_reason() telling
// what it is. With make, the folder is made first unless it is there.
files_handle files_open_folder_in(files_handle in, const char* name, bool make);

void files_close_folder(files_handle folder);

// Makes the folder of that path, following links, unless it is there (the
// output folder as named, and its parents). False when it cannot be made,
// files_reason() telling why.
bool files_make_folder(const char* path);

// Which folder or file an open handle is.
bool files_id_of(files_handle f, files_id* id);

// The names in an open folder, less . and .., in no order. False when it
// cannot be read, files_reason() telling why.
bool files_list(files_handle folder, std::vector<files_entry>* names);

// What name is in the open folder, a link not followed; missing when
// there is none or it cannot be told, files_reason() telling why.
files_type files_type_in(files_handle folder, const char* name);

// Opens for reading the file that a listing of the open folder gave, not
// following a link, and without waiting for a writer (a FIFO): files_none
// when it cannot be opened, or it is no longer the regular file listed (a
// link, a FIFO, another file), files_reason() telling which.
files_handle files_open_listed(files_handle folder, const files_entry& listed);

// Creates the file name in the open folder for writing, new: never one
// that is there, nor through a link there. files_none when it cannot be,
// files_reason() telling why and files_was_there() whether a name was
// there already.
files_handle files_create_in(files_handle folder, const char* name);
bool files_was_there();

// Writes all n bytes to a file that files_create_in() opened; false when
// that failed, files_reason() telling why.
bool files_write_file(files_handle f, const unsigned char* p, std::size_t n);

// Closes a file that files_create_in() opened; false when the bytes
// written may not be on disk after all (a failed close), files_reason()
// telling why.
bool files_close_written(files_handle f);

// Renames from to to, both in the open folder, replacing to if it is
// there, in one step, and never following a link at either; false when
// it cannot be, files_reason() telling why.
bool files_rename_in(files_handle folder, const char* from, const char* to);

// Removes name from the open folder, a link as a link; true also when
// there was none.
bool files_remove_in(files_handle folder, const char* name);

// Takes the lock of the run in the open folder, in a file of that name
// made there if needed (not through a link): held until its handle is
// closed (files_close), and let go by the system when the program ends
// or is killed. files_none when it cannot be had, *busy telling whether
// another holds it, files_reason() why otherwise.
files_handle files_lock_in(files_handle folder, const char* name, bool* busy);

// A number that no other run on this system has at the same time, for
// names of the run's own.
std::uint64_t files_run_number();

// Whether a comes before b in the order that files are taken in, the
// same for every run: by their bytes on POSIX, by the system's ordinal
// order of their letters, case aside, on Windows.
bool files_name_before(const std::string& a, const std::string& b);

// Whether two names name the same file by their letters in a folder that
// folds case (fold) or on a system that always does: the same bytes, or
// the same letters case aside.
bool files_same_name(const char* a, const char* b, bool fold);

// Whether the system always folds case in names (Windows).
extern const bool files_folds_case;

// The separator of the paths that fixrec-check makes and shows.
extern const char files_separator;

// Whether c ends a part of a path: / and the separator, and on Windows
// also the colon of a drive ("C:" and "C:name" are in C's current folder).
bool files_ends_part(char c);

// Standard input, output and error are open when the program starts:
// one that is closed gets the system's null device, opened so that it
// fails as the closed one would, and no file opened later takes its place.
void files_standard_handles();

// Writes n bytes of UTF-8 text to a standard handle, however many calls
// it takes; to a console so that it shows the text right.
write_result files_write(plat_handle h, const char* p, std::size_t n);

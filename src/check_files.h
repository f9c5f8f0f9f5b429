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

// What a name is. In a walk a symbolic link (a reparse point on Windows)
// is other, whatever it points to, so that it is never followed.
enum class files_type : std::uint8_t { missing, regular, folder, other };

// What the name is, following a link at its end when follow is true (a
// name given on the command line), not when false (one met in a walk).
// missing also when it cannot be told, files_reason() telling why.
files_type files_type_of(const char* name, bool follow);

// One name in a folder, UTF-8, and what it is, not following links.
struct files_entry {
    std::string name;
    files_type type;
};

// The names in a folder, less . and .., in no order. False when it cannot
// be read, files_reason() telling why.
bool files_list(const char* folder, std::vector<files_entry>* names);

// Whether a comes before b in the order that files are taken in, the
// same for every run: by their bytes on POSIX, by the system's ordinal
// order of their letters, case aside, on Windows.
bool files_name_before(const std::string& a, const std::string& b);

// Whether two names, or two paths written the same way, name the same
// file by their letters: the same bytes on POSIX; on Windows, case aside.
bool files_same_name(const char* a, const char* b);

// The separator of the paths that fixrec-check makes and shows.
extern const char files_separator;

// Whether c ends a part of a path: / and the separator, and on Windows
// also the colon of a drive ("C:" and "C:name" are in C's current folder).
bool files_ends_part(char c);

// Which file or folder on disk a name is: its device and inode on POSIX,
// its volume and file index on Windows, following a link at its end.
// False when that cannot be told.
struct files_id {
    std::uint64_t device, index;
};
bool files_identity(const char* name, files_id* id);

// Makes the folder, and no more, unless it is there already. False when
// it cannot be made, files_reason() telling why.
bool files_make_folder(const char* name);

// Creates the file of that name for writing, emptied if it was there.
files_handle files_create(const char* name);

// Writes all n bytes to a file that files_create() opened; false when
// that failed, files_reason() telling why.
bool files_write_file(files_handle f, const unsigned char* p, std::size_t n);

// Closes a file that files_create() opened; false when the bytes written
// may not be on disk after all (a failed close), files_reason() telling why.
bool files_close_written(files_handle f);

// Renames from to to, replacing to if it is there, in one step; false when
// it cannot be, files_reason() telling why.
bool files_rename(const char* from, const char* to);

// Removes the file; true also when there was none.
bool files_remove(const char* name);

// Writes n bytes of UTF-8 text to a standard handle, however many calls
// it takes; to a console so that it shows the text right.
write_result files_write(plat_handle h, const char* p, std::size_t n);

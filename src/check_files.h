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

// Writes n bytes of UTF-8 text to a standard handle, however many calls
// it takes; to a console so that it shows the text right.
write_result files_write(plat_handle h, const char* p, std::size_t n);

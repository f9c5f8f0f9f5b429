// The platform seam: the only things fixrec asks of the system.
// One implementation per platform (platform_posix.cpp, platform_win32.cpp);
// the tests link a fake one. Nothing above this header knows which.
#pragma once

#include <cstddef>

// The standard handles, numbered as POSIX numbers its descriptors.
enum plat_handle { plat_stdin = 0, plat_stdout = 1, plat_stderr = 2 };

// Results of plat_read and plat_write besides a byte count.
// plat_interrupted: interrupted before any byte moved; simply call again.
// plat_failed: the call failed; plat_reason() tells why.
// plat_gone: a write found that the reader of the output has gone (a pipe
// closed at its far end), on Win32, where no signal ends the process for
// it: the run ends quietly. On POSIX, SIGPIPE ends it as quietly; where
// the caller has that signal ignored, the write fails as any other does
// (EPIPE), and is told.
constexpr long plat_gone = -3;
constexpr long plat_interrupted = -2;
constexpr long plat_failed = -1;

// Reads up to n bytes. Returns the count read (> 0), 0 at end of input,
// plat_interrupted or plat_failed.
long plat_read(plat_handle h, unsigned char* buf, std::size_t n);

// Writes up to n bytes (n > 0). Returns the count written (> 0, possibly
// fewer than n), plat_interrupted, plat_gone or plat_failed.
long plat_write(plat_handle h, const unsigned char* buf, std::size_t n);

// True when the handle is an interactive console.
bool plat_is_console(plat_handle h);

// True when standard input and standard output are the same regular file
// and input is not yet at its end: every record written would be read
// again, and the file would grow without end.
bool plat_input_is_output();

// The system's own text for the last failed plat_read or plat_write.
const char* plat_reason();

// The line end of messages on the error handle.
extern const char plat_eol[];

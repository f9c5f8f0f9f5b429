// The platform seam as the core sees it: the standard handles, what a read
// or a write gives, and a table of the calls the core makes: the
// platform's own, or those a run is handed (fixrec-check's, which read
// the file it converts and keep its records: check_convert.cpp). The
// platform's calls are named in plat_own_calls() alone, and platform.h
// refuses the core, so that every call the core makes goes through a
// table; a table that leaves a call out does not build
// (-Werror=missing-field-initializers), so that each program says where
// each call goes.
#pragma once

#include <cstddef>

// The standard handles, numbered as POSIX numbers its descriptors.
enum plat_handle { plat_stdin = 0, plat_stdout = 1, plat_stderr = 2 };

// Results of a read and a write besides a byte count.
// plat_interrupted: interrupted before any byte moved; simply call again.
// plat_failed: the call failed; reason() tells why.
// plat_gone: a write found that the reader of the output has gone (a pipe
// closed at its far end), on Win32, where no signal ends the process for
// it: the run ends quietly. On POSIX, SIGPIPE ends it as quietly; where
// the caller has that signal ignored, the write fails as any other does
// (EPIPE), and is told.
constexpr long plat_gone = -3;
constexpr long plat_interrupted = -2;
constexpr long plat_failed = -1;

struct seam_calls {
    // Reads up to n bytes. Returns the count read (> 0), 0 at end of
    // input, plat_interrupted or plat_failed.
    long (*read)(plat_handle h, unsigned char* buf, std::size_t n);
    // Writes up to n bytes (n > 0). Returns the count written (> 0,
    // possibly fewer than n), plat_interrupted, plat_gone or plat_failed.
    long (*write)(plat_handle h, const unsigned char* buf, std::size_t n);
    // True when the handle is an interactive console.
    bool (*is_console)(plat_handle h);
    // True when standard input and standard output are the same regular
    // file and input is not yet at its end: every record written would be
    // read again, and the file would grow without end.
    bool (*input_is_output)();
    // The system's own text for the last failed read or write.
    const char* (*reason)();
};

// The calls a run was handed (fixrec_run_with(), filter.h), or none: the
// platform's own. Set nowhere else, so that in fixrec, which hands none,
// the link-time optimizer sees that it stays null and keeps the platform's
// calls direct, inlined into the streams. Through a pointer to the
// platform's table, which the optimizer makes direct calls only once it
// has chosen what to inline, they cost 4.8% more instructions a byte on
// mixed lines at W=80, 2.2% at W=4 (callgrind).
extern const seam_calls* seam_handed;

// The platform's own calls (platform_posix.cpp, platform_win32.cpp; a fake
// one in the tests), declared in here alone, so that the core reaches them
// through a table only.
inline const seam_calls& plat_own_calls()
{
    extern long plat_read(plat_handle h, unsigned char* buf, std::size_t n);
    extern long plat_write(plat_handle h, const unsigned char* buf, std::size_t n);
    extern bool plat_is_console(plat_handle h);
    extern bool plat_input_is_output();
    extern const char* plat_reason();
    static constexpr seam_calls calls = {plat_read, plat_write, plat_is_console, plat_input_is_output, plat_reason};
    return calls;
}

// The core's calls, each to the calls its run was handed, else to the
// platform's.
inline long seam_read(plat_handle h, unsigned char* buf, std::size_t n)
{
    return seam_handed ? seam_handed->read(h, buf, n) : plat_own_calls().read(h, buf, n);
}

inline long seam_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    return seam_handed ? seam_handed->write(h, buf, n) : plat_own_calls().write(h, buf, n);
}

inline bool seam_is_console(plat_handle h)
{
    return seam_handed ? seam_handed->is_console(h) : plat_own_calls().is_console(h);
}

inline bool seam_input_is_output()
{
    return seam_handed ? seam_handed->input_is_output() : plat_own_calls().input_is_output();
}

inline const char* seam_reason()
{
    return seam_handed ? seam_handed->reason() : plat_own_calls().reason();
}

// The line end of messages on the error handle.
extern const char plat_eol[];

enum class write_result {
    done,    // every byte is written
    failed,  // a call failed: reason() tells why
    gone,    // the reader of the output has gone (plat_gone)
};

// Writes all n bytes to h with write, however many calls it takes.
inline write_result write_all(long (*write)(plat_handle h, const unsigned char* buf, std::size_t n), plat_handle h,
                              const unsigned char* p, long n)
{
    while (n > 0) {
        long r = write(h, p, static_cast<std::size_t>(n));
        if (r == plat_interrupted)
            continue;
        if (r < 0)
            return r == plat_gone ? write_result::gone : write_result::failed;
        p += r;
        n -= r;
    }
    return write_result::done;
}

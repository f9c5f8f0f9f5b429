// fixrec-check's findings: gathered for one file at a time, then written
// to standard output, one line each, as FILE:LINE: what fixrec would do.
// They wait for the end of their file, or until many wait, so that they
// go out in large writes, and because one of them says more once the
// file's end is known: the lone CRs of a file of one line are its line
// ends.
#pragma once

#include <cstdint>

enum class finding_kind : std::uint8_t {
    utf16,          // the file looks like UTF-16
    utf8_bom,       // a UTF-8 byte order mark at the start
    cut,            // a line longer than the width
    zero_byte,      // a zero byte within the first W bytes of a line's content
    lone_cr,        // CRs in a line that are not the CR of its CR LF
    unfinished,     // a last line without its LF
    after_ctrl_z,   // bytes after the Ctrl-Z that ends the text
};

// Each kind sets the fields named for it; the others stay 0 or false.
struct finding {
    std::int64_t line = 0;
    std::int64_t length = 0;  // cut: the line's length, its CRs gone
    std::int64_t column = 0;  // zero byte; lone CRs: the first; after a Ctrl-Z: the Ctrl-Z
    std::int64_t count = 0;   // lone CRs: how many in the line; after a Ctrl-Z: the bytes after it
    finding_kind kind = finding_kind::cut;
    bool big_endian = false;    // UTF-16: big-endian, not little-endian
    bool with_mark = false;     // UTF-16: a byte order mark starts the file
    bool at_ctrl_z = false;     // unfinished: a Ctrl-Z, not the file's end, ended it
    bool in_utf8_char = false;  // cut: the cut splits a well-formed UTF-8 character
    bool cr_line_ends = false;  // lone CRs: the file's lines end in CR alone
};

// A run begins: no findings yet, nothing failed.
void report_start();

// Tells of a problem on standard error, in one line: "fixrec-check: what"
// or "fixrec-check: what: reason".
void report_problem(const char* what, const char* reason);

// The same for a line of count parts, joined as they are.
void report_problem_line(const char* const* parts, int count);

// A file's findings begin; name is how it is shown, width the record width.
void report_open(const char* name, std::int32_t width);

// Adds one. False, adding nothing, when as many wait as can: then
// report_flush() must make room first.
bool report_add(const finding& f);

// The lone CRs of that line are the line ends of a file whose lines end in
// CR alone. Their finding still waits: a file of one line has a handful of
// findings at most, far fewer than wait.
void report_cr_line_ends(std::int64_t line);

// Writes out those that wait.
void report_flush();

// True once any finding has been added in this run.
bool report_any();

// True once writing standard output has failed (already told).
bool report_failed();

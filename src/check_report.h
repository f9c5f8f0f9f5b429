// fixrec-check's findings: gathered for one file at a time, then written
// to standard output, one line each, as FILE:LINE: what fixrec would do.
// They wait for the end of their file because one of them says more when
// the whole file is valid UTF-8.
#pragma once

#include <cstdint>

enum class finding_kind : std::uint8_t {
    utf16,          // the file looks like UTF-16; a: 1 little-endian, 2 big-endian; b: 1 with a byte order mark
    utf8_bom,       // a UTF-8 byte order mark at the start
    cut,            // a: the line's length, its CRs gone
    zero_byte,      // a: its column
    lone_cr,        // a: the column of the first; b: how many in the line
    unfinished,     // b: 1 when a Ctrl-Z ended it
    after_ctrl_z,   // a: the Ctrl-Z's column; b: the bytes after it
};

struct finding {
    std::int64_t line;
    std::int64_t a;
    std::int64_t b;
    finding_kind kind;
    bool in_utf8_char;          // a cut: the first byte dropped continues a UTF-8 character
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

// The lone CRs of that line, if their finding still waits, are the line
// ends of a file whose lines end in CR alone.
void report_cr_line_ends(std::int64_t line);

// Writes out those that wait; valid_utf8 tells whether the file, as far as
// it has been read, is valid UTF-8.
void report_flush(bool valid_utf8);

// True once any finding has been added in this run.
bool report_any();

// True once writing standard output has failed (already told).
bool report_failed();

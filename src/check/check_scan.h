// fixrec-check's reading of one file. It takes the file's bytes as they
// come, in reads of any size, sees the text as fixrec does, and hands each
// place where fixrec's records would lose or change it to the report. What
// it finds does not depend on how the bytes were split into reads.
#pragma once

#include "check_report.h"

#include <cstddef>
#include <cstdint>

// Whether a tab that goes into a record is a finding, for the files
// opened from now on: off until it is called. A run sets it once, before
// its first file.
void scan_find_tabs(bool on);

// The widths of --widths, for the files opened from now on, whose lines
// are tallied for each (n from 0, none, to widths_max).
void scan_widths(const std::int32_t* widths, int n);

// The file's tally for those widths, once it has ended or stopped.
const width_tally& scan_widths_tally();

// A new file, whose records would be width bytes wide (width >= 0).
void scan_open(std::int32_t width);

// Where the file's next bytes go, and *n how many may go there (n > 0).
unsigned char* scan_room(std::size_t* n);

// That many bytes (at most *n) have been put there.
void scan_put(std::size_t n);

// False once the rest of the file can change nothing that is reported:
// the file was taken as UTF-16, a kind not accepted.
bool scan_needs_more();

// The file has ended: its last findings, and its longest line for the
// report.
void scan_end();

// The file could not be read to its end: what was read is judged and its
// findings made, but not those that only its end would tell (its last
// line's).
void scan_stop();

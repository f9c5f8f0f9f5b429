// fixrec-check's findings: gathered for one file at a time, then written
// to standard output, one line each, as FILE:LINE: what fixrec would do.
// They wait for the end of their file, or until many wait, so that they
// go out in large writes, and because one of them says more once the
// file's end is known: the lone CRs of a file of one line are its line
// ends. In a summary, each file's findings are counted instead, and one
// line for the file tells how many of each kind it has.
#pragma once

#include <cstdint>

// In the order in which a file's findings come, as far as there is one;
// a summary counts them in this order.
enum class finding_kind : std::uint8_t {
    utf16,          // the file looks like UTF-16
    utf8_bom,       // a UTF-8 byte order mark at the start
    cut,            // a line longer than the width, cut where not only spaces are
    zero_byte,      // a zero byte within the first W bytes of a line's content
    lone_cr,        // CRs in a line that are not the CR of its CR LF
    tab,            // tabs that go into a record, where they are looked for
    unfinished,     // a last line without its LF
    after_ctrl_z,   // bytes after the Ctrl-Z that ends the text
};
constexpr int finding_kinds = 8;

// A cut quotes this many bytes at most of what it drops.
constexpr int drops_max = 20;

// Each kind sets the fields named for it; the others stay 0 or false.
struct finding {
    std::int64_t line = 0;
    std::int64_t length = 0;  // cut: the line's length, its CRs gone
    // Zero byte; lone CRs, tabs: the first; after a Ctrl-Z: the Ctrl-Z; cut:
    // the first byte past the width that is not a space, where what it
    // drops starts.
    std::int64_t column = 0;
    std::int64_t count = 0;   // lone CRs, tabs: how many in the line; after a Ctrl-Z: the bytes after it
    finding_kind kind = finding_kind::cut;
    bool big_endian = false;    // UTF-16: big-endian, not little-endian
    bool with_mark = false;     // UTF-16: a byte order mark starts the file
    bool at_ctrl_z = false;     // unfinished: a Ctrl-Z, not the file's end, ended it
    bool in_utf8_char = false;  // cut: the cut splits a well-formed UTF-8 character
    bool cr_line_ends = false;  // lone CRs: the file's lines end in CR alone
    // Cut: the line's content (CRs gone) from column on, its first bytes.
    std::uint8_t drops_n = 0;
    unsigned char drops[drops_max] = {};
};

// The most widths that --widths takes.
constexpr int widths_max = 16;

// What a file's lines would give at each width of --widths, as far as
// the width decides it: told by the scan at the file's end. A place is
// one in a line's content, its CRs gone, from 0.
struct width_tally {
    // Lines ended by an LF with a byte past that width that is not a
    // space: those a cut at that width loses something of.
    std::int64_t lines_cut[widths_max];
    std::int64_t zero_at;  // the least place of a zero byte in such a line, or INT64_MAX
    // The least place of a tab before any zero byte in its line, where
    // tabs are looked for, or INT64_MAX.
    std::int64_t tab_at;
};

// A run begins: no findings yet, nothing failed, no kind accepted, and
// each finding written (no summary).
void report_start();

// Findings of the kinds named in list, by their short names separated by
// commas ("cut,no-lf"), are accepted from now on in this run: they are
// still written or counted, but they make no status 1 and hold no file
// back. Each call adds to those accepted before. False, accepting none of
// them, when a name is empty or no kind's.
bool report_accept(const char* list);

// Whether findings of that kind are accepted in this run.
bool report_accepts(finding_kind kind);

// On, for the whole run: instead of each finding, one line for each file
// with findings at its close, counting each kind, and the run's totals at
// its end.
void report_set_summary(bool on);

// On, for the whole run: files are converted, so that the closing line
// counts those converted and their records, and a run without a summary
// ends with it too, on standard error.
void report_set_converting(bool on);

// Names are written as they are, unless one holds a byte below 32 or 127:
// then it is written between double quotes, with C's escapes (\n, \r, \t,
// \\, \" and \ooo for the others), so that no name can make a line of its
// own, nor reach the terminal as a control.

// Tells of a problem on standard error, in one line: "fixrec-check: what"
// or "fixrec-check: what: reason". Each part that holds such a byte is
// written as a name is; words hold none.
void report_problem(const char* what, const char* reason);

// The same for a line of count parts, joined as they are.
void report_problem_line(const char* const* parts, int count);

// A file's findings begin; name is the file's, as the lines name it, width
// the record width. The file counts as one taken.
void report_open(const char* name, std::int32_t width);

// The file's longest line, its CRs gone, for its summary line; told at its
// end by the scan, which does not tell it for a file taken as UTF-16, where
// that kind is not accepted.
void report_longest_line(std::int64_t length);

// Adds one. False, adding nothing, when as many wait as can: then
// report_flush() must make room first.
bool report_add(const finding& f);

// The lone CRs of that line are the line ends of a file whose lines end in
// CR alone. Their finding still waits: a file of one line has a handful of
// findings at most, far fewer than wait.
void report_cr_line_ends(std::int64_t line);

// Writes out those that wait (in a summary: drops them), and counts them
// by kind.
void report_flush();

// The file is done: those that wait are written out, as by
// report_flush(), in one write with what follows. In a summary, its line
// is written, if it has findings. held_back: its records are not written,
// as it has a finding not accepted; the line says so, or, without a
// summary, one more line after its findings.
void report_close(bool held_back);

// The file last closed has had its records written and kept: records of
// them. Counted for the closing line.
void report_converted(std::int64_t records);

// Records below the output folder that no file taken gives, found between
// files: one line, "RECORDS: stale: no file taken gives these records",
// or, removed, "RECORDS: stale: removed". It waits in the output with the
// findings, in order with them, and is counted for the summary's closing
// line; it is no finding, and sets no status.
void report_stale(const char* records, bool removed);

// The run's end: what waits in the output is written, then the closing
// line of the run: files taken, those with findings, those converted and
// their records, those held back by the kind of the first finding that
// held each, those whose findings were all accepted, stale records, and
// the findings of each kind. It is the last line on standard output in a
// summary; else, when converting, on standard error, where readers of
// FILE:LINE: lines do not meet it; else there is none.
void report_totals();

// --widths, for the whole run: a table at its end, after the totals, of
// what each of the n widths would give (n from 1 to widths_max).
void report_set_widths(const std::int32_t* widths, int n);

// The file last closed, as its scan tallied it for the widths; read_whole:
// it was read to its end. Its findings, those whose kinds no width
// changes, are the report's own.
void report_widths_file(const width_tally& tally, bool read_whole);

// True once a finding of a kind not accepted has been added in this run:
// the run's status is 1.
bool report_any();

// True when the file now open has a finding of a kind not accepted.
bool report_held();

// True once writing standard output has failed (already told).
bool report_failed();

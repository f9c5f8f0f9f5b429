#include "check_report.h"

#include "check_files.h"
#include "platform.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <string>

// As many findings as wait for their file's end; a file with more has the
// first ones written out early.
constexpr int waiting_max = 8192;
constexpr std::size_t out_size = 65536;
// The most that a finding's words take, its file's name aside.
constexpr std::size_t finding_max = 512;
// The most that the closing line takes: every count at its widest.
constexpr std::size_t totals_max = 1024;
// Where a fixed-form COBOL line's sequence and identification areas
// begin: the summary tells apart the cuts that drop only those, by their
// columns alone.
constexpr std::int64_t late_column = 73;

// The short names of the kinds, for --accept and the summary, in the
// order of finding_kind.
struct kind_name {
    const char* text;
    std::size_t len;
};
static const kind_name kind_names[finding_kinds] = {
    {"utf-16", 6}, {"bom", 3}, {"cut", 3}, {"zero", 4}, {"cr", 2}, {"tab", 3}, {"no-lf", 5}, {"ctrl-z", 6},
};

// The run's settings and totals, then the file's. A file's findings are
// counted as they are flushed, each once, and looked at for a kind not
// accepted when that is asked, each once; its counts go into the run's
// when the next opens, or at the run's end. So report_add(), on the way
// of every finding, stays as short as it can: counting there cost 6.6%
// more instructions (callgrind, W=80, bench/corpus.py mixed).
struct report_state {
    bool summary;
    bool converting;
    unsigned accepted;  // one bit for each kind accepted, by its finding_kind
    bool any;           // a finding not accepted, in the files before this one
    bool failed;
    std::int64_t files_taken, files_found, files_held, files_accepted;
    std::int64_t files_converted, records_written;
    std::int64_t stale_kept, stale_removed;
    std::int64_t run_count[finding_kinds];
    std::int64_t held_by[finding_kinds];  // files held back, by the kind that held each
    const char* name;
    std::size_t name_len;
    std::int32_t width;
    int waiting;
    bool held;       // a finding not accepted, among those flushed or held_seen
    finding_kind held_kind;  // the first such finding's
    int held_seen;   // those waiting that have been looked at for it
    std::int64_t count[finding_kinds];
    std::int64_t cuts_late;  // cuts whose bytes dropped all lie in late_column and after
    std::int64_t longest;  // the file's longest line, or -1 where not told
    std::size_t out_len;
    char name64[64];      // the name, when it is no longer, for a copy of fixed size
    char width_text[48];  // " bytes is cut to W", written once for the file
    std::size_t width_len;
    // --widths: each width, and at it, the files with cuts that lose
    // something, those lines, and the files that would convert.
    int widths_n;
    std::int32_t widths[widths_max];
    std::int64_t files_cut[widths_max], lines_cut[widths_max], files_convert[widths_max];
};
static report_state report;
static std::string shown_name;  // the file's name as shown, where it is not as given
// The table in zero-filled storage: as finding's defaults (a cut) it would
// be 640 KiB of the program's file, in memory from the start.
alignas(finding) static unsigned char findings_storage[waiting_max * sizeof(finding)];
static finding* const findings = std::launder(reinterpret_cast<finding*>(findings_storage));
static char out[out_size];
static char* cursor;  // where the finding being written goes on

static bool needs_quotes(const char* name, std::size_t n);
template <class Out>
static void show_name(const char* name, std::size_t n, Out&& give);
template <class Out>
static void escape(const char* text, std::size_t n, Out&& give);
static void put(const char* p, std::size_t n);
static void send();
static void put_waiting();
static void add_up_file();
static bool file_found();
static void start_line(const char* name, std::size_t name_len);
static void start_words();
static void end_line(std::size_t most = finding_max);
static void put_totals();
static void put_counts(const std::int64_t* count, const std::int64_t* cuts_late);
static void put_held_back();
static void put_widths_table();
static void describe(const finding& f);
[[gnu::always_inline]] inline static void describe_cut(const finding& f);
static void put_quoted(const unsigned char* p, int n);
template <std::size_t n>
static void put_text(const char (&text)[n]);
static void put_number(std::int64_t n);
static void put_count_of(std::int64_t n, const char* one, const char* many);

void report_start()
{
    report = {};
}

bool report_accept(const char* list)
{
    unsigned kinds = 0;
    for (const char* p = list;; p++) {
        const char* comma = std::strchr(p, ',');
        std::size_t n = comma ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        int k = 0;
        while (k < finding_kinds && !(kind_names[k].len == n && std::memcmp(kind_names[k].text, p, n) == 0))
            k++;
        if (k == finding_kinds)
            return false;
        kinds |= 1u << k;
        if (!comma)
            break;
        p = comma;
    }
    report.accepted |= kinds;
    return true;
}

bool report_accepts(finding_kind kind)
{
    return (report.accepted >> static_cast<int>(kind) & 1) != 0;
}

void report_set_summary(bool on)
{
    report.summary = on;
}

void report_set_converting(bool on)
{
    report.converting = on;
}

void report_problem(const char* what, const char* reason)
{
    const char* parts[] = {what, reason ? ": " : "", reason ? reason : ""};
    report_problem_line(parts, 3);
}

void report_problem_line(const char* const* parts, int count)
{
    // One write where the line fits, as most do; a very long name is told
    // whole all the same, in parts.
    char line[1024];
    std::size_t n = 0;
    auto add = [&](const char* p, std::size_t k) {
        if (k > sizeof line - n) {
            if (n > 0)
                files_write(plat_stderr, line, n);
            n = 0;
            if (k > sizeof line) {
                files_write(plat_stderr, p, k);
                return;
            }
        }
        std::memcpy(line + n, p, k);
        n += k;
    };
    add("fixrec-check: ", std::strlen("fixrec-check: "));
    for (int i = 0; i < count; i++)
        show_name(parts[i], std::strlen(parts[i]), add);
    add(plat_eol, std::strlen(plat_eol));
    files_write(plat_stderr, line, n);
}

void report_open(const char* name, std::int32_t width)
{
    report.name = name;
    report.name_len = std::strlen(name);
    if (needs_quotes(name, report.name_len)) {
        shown_name.clear();
        show_name(name, report.name_len, [](const char* p, std::size_t k) { shown_name.append(p, k); });
        report.name = shown_name.c_str();
        report.name_len = shown_name.size();
    }
    std::memset(report.name64, 0, sizeof report.name64);
    if (report.name_len <= sizeof report.name64)
        std::memcpy(report.name64, report.name, report.name_len);
    report.width = width;
    report.waiting = 0;
    add_up_file();
    report.longest = -1;
    report.files_taken++;
    char* keep = cursor;
    cursor = report.width_text;
    put_text(" bytes is cut to ");
    put_number(width);
    report.width_len = static_cast<std::size_t>(cursor - report.width_text);
    cursor = keep;
}

void report_longest_line(std::int64_t length)
{
    report.longest = length;
}

// A summary keeps them until they are flushed too, and counted then, as
// the words of one may still change (report_cr_line_ends).
bool report_add(const finding& f)
{
    if (report.waiting == waiting_max)
        return false;
    findings[report.waiting++] = f;
    return true;
}

void report_flush()
{
    put_waiting();
    send();
}

// Puts those that wait into the output, counted, for the next send().
static void put_waiting()
{
    report_held();
    report.held_seen = 0;
    if (report.summary) {
        for (int i = 0; i < report.waiting; i++) {
            report.count[static_cast<int>(findings[i].kind)]++;
            report.cuts_late += findings[i].kind == finding_kind::cut && findings[i].column >= late_column;
        }
        report.waiting = 0;
        return;
    }
    std::size_t eol = std::strlen(plat_eol);
    for (int i = 0; i < report.waiting; i++) {
        const finding& f = findings[i];
        report.count[static_cast<int>(f.kind)]++;
        // The name, then the words, which fit in finding_max.
        if (report.name_len <= sizeof report.name64 && out_size - report.out_len >= sizeof report.name64 + finding_max) {
            std::memcpy(out + report.out_len, report.name64, sizeof report.name64);
            cursor = out + report.out_len + report.name_len;
        } else {
            put(report.name, report.name_len);
            if (out_size - report.out_len < finding_max)
                send();
            cursor = out + report.out_len;
        }
        // Room for the words and the line end, which fit in finding_max.
        [[maybe_unused]] const char* words = cursor;
        assert(out + out_size - cursor >= static_cast<std::ptrdiff_t>(finding_max));
        put_text(":");
        put_number(f.line);
        put_text(": ");
        // Cuts straight away: they are most of a long run of findings.
        if (f.kind == finding_kind::cut)
            describe_cut(f);
        else
            describe(f);
        // A line end is one or two bytes: both are copied, as there is room.
        std::memcpy(cursor, plat_eol, 2);
        cursor += eol;
        assert(cursor - words <= static_cast<std::ptrdiff_t>(finding_max));
        report.out_len = static_cast<std::size_t>(cursor - out);
    }
    report.waiting = 0;
}

void report_cr_line_ends(std::int64_t line)
{
    [[maybe_unused]] bool found = false;
    for (int i = 0; i < report.waiting; i++) {
        if (findings[i].line == line && findings[i].kind == finding_kind::lone_cr) {
            findings[i].cr_line_ends = true;
            found = true;
        }
    }
    assert(found);
}

void report_close(bool held_back)
{
    // The file's last findings and its own line go out in one write.
    put_waiting();
    assert(!held_back || report.held);
    report.files_held += held_back;
    if (held_back)
        report.held_by[static_cast<int>(report.held_kind)]++;
    if (report.summary && file_found()) {
        start_line(report.name, report.name_len);
        put_text(": ");
        put_counts(report.count, &report.cuts_late);
        if (report.longest >= 0) {
            put_text("; longest line ");
            put_count_of(report.longest, " byte", " bytes");
        }
        if (held_back) {
            put_text("; ");
            put_held_back();
        }
        end_line();
    } else if (held_back) {
        start_line(report.name, report.name_len);
        put_text(": ");
        put_held_back();
        end_line();
    }
    send();
}

void report_converted(std::int64_t records)
{
    report.files_converted++;
    report.records_written += records;
}

void report_stale(const char* records, bool removed)
{
    show_name(records, std::strlen(records), [](const char* p, std::size_t k) { put(p, k); });
    start_words();
    if (removed)
        put_text(": stale: removed");
    else
        put_text(": stale: no file taken gives these records");
    end_line();
    (removed ? report.stale_removed : report.stale_kept)++;
}

void report_set_widths(const std::int32_t* widths, int n)
{
    assert(n >= 1 && n <= widths_max);
    report.widths_n = n;
    std::copy(widths, widths + n, report.widths);
}

void report_widths_file(const width_tally& tally, bool read_whole)
{
    // The kinds whose findings no width changes hold the file back at
    // every width; those of cuts, zero bytes and tabs at some.
    bool held_anyway = false;
    for (int k = 0; k < finding_kinds; k++) {
        auto kind = static_cast<finding_kind>(k);
        if (kind != finding_kind::cut && kind != finding_kind::zero_byte && kind != finding_kind::tab)
            held_anyway = held_anyway || (report.count[k] > 0 && !report_accepts(kind));
    }
    for (int i = 0; i < report.widths_n; i++) {
        std::int64_t w = report.widths[i];
        bool cut = tally.lines_cut[i] > 0;
        report.files_cut[i] += cut;
        report.lines_cut[i] += tally.lines_cut[i];
        bool held = held_anyway || (cut && !report_accepts(finding_kind::cut)) ||
                    (tally.zero_at < w && !report_accepts(finding_kind::zero_byte)) ||
                    (tally.tab_at < w && !report_accepts(finding_kind::tab));
        report.files_convert[i] += read_whole && !held;
    }
}

void report_totals()
{
    add_up_file();
    if (report.summary)
        put_totals();
    if (report.widths_n > 0)
        put_widths_table();
    send();
    if (report.summary || !report.converting)
        return;
    // After the findings, which it does not part from their reader.
    put_totals();
    files_write(plat_stderr, out, report.out_len);
    report.out_len = 0;
}

// The table of --widths: a line of headings, then one for each width, in
// the order given, each number under the right end of its heading.
static void put_widths_table()
{
    const char* const headings[] = {"width", "files with cuts", "lines cut", "files that convert"};
    constexpr int columns = 4;
    char numbers[widths_max][columns][24];
    std::size_t lengths[widths_max][columns];
    std::size_t width[columns];
    for (int c = 0; c < columns; c++)
        width[c] = std::strlen(headings[c]);
    for (int i = 0; i < report.widths_n; i++) {
        const std::int64_t values[columns] = {report.widths[i], report.files_cut[i], report.lines_cut[i],
                                              report.files_convert[i]};
        for (int c = 0; c < columns; c++) {
            char* keep = cursor;
            cursor = numbers[i][c];
            put_number(values[c]);
            lengths[i][c] = static_cast<std::size_t>(cursor - numbers[i][c]);
            cursor = keep;
            width[c] = std::max(width[c], lengths[i][c]);
        }
    }
    auto put_cell = [&](const char* text, std::size_t n, int c) {
        std::size_t pad = width[c] - n + (c > 0 ? 2 : 0);
        std::memset(cursor, ' ', pad);
        std::memcpy(cursor + pad, text, n);
        cursor += pad + n;
    };
    start_words();
    for (int c = 0; c < columns; c++)
        put_cell(headings[c], std::strlen(headings[c]), c);
    end_line();
    for (int i = 0; i < report.widths_n; i++) {
        start_words();
        for (int c = 0; c < columns; c++)
            put_cell(numbers[i][c], lengths[i][c], c);
        end_line();
    }
}

// The closing line, where there are any of each count but the first
// two, and, when converting, those converted and their records, 0 too.
static void put_totals()
{
    if (out_size - report.out_len < totals_max)
        send();
    put("fixrec-check", std::strlen("fixrec-check"));
    cursor = out + report.out_len;
    put_text(": ");
    put_count_of(report.files_taken, " file", " files");
    put_text(", ");
    put_number(report.files_found);
    put_text(" with findings");
    if (report.converting) {
        put_text(", ");
        put_number(report.files_converted);
        put_text(" converted, ");
        put_count_of(report.records_written, " record written", " records written");
    }
    if (report.files_held > 0) {
        put_text(", ");
        put_number(report.files_held);
        put_text(" held back (");
        put_counts(report.held_by, nullptr);
        put_text(")");
    }
    if (report.files_accepted > 0) {
        put_text(", ");
        put_number(report.files_accepted);
        put_text(" accepted with findings");
    }
    if (report.stale_kept > 0) {
        put_text(", ");
        put_number(report.stale_kept);
        put_text(" stale");
    }
    if (report.stale_removed > 0) {
        put_text(", ");
        put_number(report.stale_removed);
        put_text(" stale removed");
    }
    bool any = false;
    for (std::int64_t n : report.run_count)
        any = any || n > 0;
    if (any) {
        put_text(": ");
        put_counts(report.run_count, nullptr);
    }
    end_line(totals_max);
}

bool report_any()
{
    return report.any || report_held();
}

// Asked as the records are made, read by read, of findings that may wait
// by the thousand: each is looked at once.
bool report_held()
{
    for (; report.held_seen < report.waiting && !report.held; report.held_seen++) {
        finding_kind k = findings[report.held_seen].kind;
        report.held = (report.accepted >> static_cast<int>(k) & 1) == 0;
        report.held_kind = k;
    }
    return report.held;
}

// The counts of the file last open go into the run's, once.
static void add_up_file()
{
    bool found = file_found();
    report.files_found += found;
    report.files_accepted += found && !report.held;
    for (int k = 0; k < finding_kinds; k++)
        report.run_count[k] += report.count[k];
    report.any = report.any || report.held;
    report.held = false;
    report.held_seen = 0;
    std::memset(report.count, 0, sizeof report.count);
    report.cuts_late = 0;
}

static bool file_found()
{
    for (std::int64_t n : report.count)
        if (n > 0)
            return true;
    return false;
}

bool report_failed()
{
    return report.failed;
}

// A cut, the finding most files have most of: inlined where it is
// called, as report_flush() calls it for most findings.
[[gnu::always_inline]] inline static void describe_cut(const finding& f)
{
    put_text("line of ");
    put_number(f.length);
    if (f.length == 1) {
        put_text(" byte is cut to ");
        put_number(report.width);
    } else {
        // The words most findings end with, written once a file.
        std::memcpy(cursor, report.width_text, sizeof report.width_text);
        cursor += report.width_len;
    }
    if (f.in_utf8_char)
        put_text(", inside a UTF-8 character");
    put_text(": drops \"");
    put_quoted(f.drops, f.drops_n);
    put_text("\" from column ");
    put_number(f.column);
}

// The bytes a cut drops, escaped. Most hold no byte to escape: eight are
// tested at a time, and copied in one copy of fixed size, which out has
// room for; a cut's quote then takes half the instructions that escape()
// took (callgrind, W=80, lines of 60 to 120 bytes).
static void put_quoted(const unsigned char* p, int n)
{
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    auto any_zero = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    unsigned char words[24] = {};
    std::memcpy(words, p, drops_max);
    std::uint64_t found = 0;
    for (int k = 0; k < 3; k++) {
        std::uint64_t w;
        std::memcpy(&w, words + 8 * k, 8);
        // A byte below 32, 127, a double quote or a backslash. A byte's
        // borrow reaches only those stored after it (before it, on a
        // big-endian processor, which then may take the slow way for
        // nothing), so that those past n, masked off, tell nothing.
        std::uint64_t hit = ((w - 32 * ones) & ~w & highs) | any_zero(w ^ (127 * ones)) | any_zero(w ^ ('"' * ones)) |
                            any_zero(w ^ ('\\' * ones));
        int valid = std::clamp(n - 8 * k, 0, 8);
        std::uint64_t mask = valid == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * valid)) - 1;
        if constexpr (std::endian::native == std::endian::big)
            mask = valid == 8 ? mask : ~(~std::uint64_t{0} >> (8 * valid));
        found |= hit & mask;
    }
    if (found == 0) {
        std::memcpy(cursor, p, drops_max);
        cursor += n;
        return;
    }
    escape(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n), [](const char* q, std::size_t k) {
        std::memcpy(cursor, q, k);
        cursor += k;
    });
}

// What fixrec would do there, in words, and what mends it where a command does.
static void describe(const finding& f)
{
    switch (f.kind) {
    case finding_kind::utf16:
        put_text("looks like UTF-16 (");
        if (!f.big_endian)
            put_text("little-endian");
        else
            put_text("big-endian");
        if (f.with_mark)
            put_text(", with a byte order mark");
        put_text("): fixrec reads 8-bit text, and would make records of spaces; convert it first, e.g. iconv -f ");
        if (f.with_mark)
            put_text("UTF-16");
        else if (!f.big_endian)
            put_text("UTF-16LE");
        else
            put_text("UTF-16BE");
        put_text(" -t UTF-8");
        return;
    case finding_kind::utf8_bom:
        put_text("UTF-8 byte order mark: its 3 bytes go into the first record; sed '1s/^\\xEF\\xBB\\xBF//' drops it");
        return;
    case finding_kind::cut:
        describe_cut(f);
        return;
    case finding_kind::zero_byte:
        put_text("zero byte at column ");
        put_number(f.column);
        put_text(" ends the line: the rest becomes spaces");
        return;
    case finding_kind::lone_cr:
        if (f.count == 1) {
            put_text("CR at column ");
            put_number(f.column);
            put_text(" is not part of a CR LF: it is removed");
            return;
        }
        put_number(f.count);
        put_text(" CRs not part of a CR LF, the first at column ");
        put_number(f.column);
        put_text(", are removed");
        if (f.cr_line_ends)
            put_text(": the lines end in CR alone, and run together (tr '\\r' '\\n' converts them)");
        return;
    case finding_kind::tab:
        if (f.count == 1) {
            put_text("tab at column ");
            put_number(f.column);
            put_text(" goes into the record as one byte");
            return;
        }
        put_number(f.count);
        put_text(" tabs, the first at column ");
        put_number(f.column);
        put_text(", go into the record as one byte each");
        return;
    case finding_kind::unfinished:
        if (f.at_ctrl_z)
            put_text("last line has no LF before the Ctrl-Z: it is dropped");
        else
            put_text("last line has no LF: it is dropped; sed '$a\\' adds one");
        return;
    case finding_kind::after_ctrl_z:
        put_text("Ctrl-Z at column ");
        put_number(f.column);
        put_text(" ends the text: the ");
        put_number(f.count);
        if (f.count == 1)
            put_text(" byte after it is dropped");
        else
            put_text(" bytes after it are dropped");
        return;
    }
}

// A line of the summary, or one that tells of a file held back: its
// name, then its words at cursor, which fit in finding_max.
static void start_line(const char* name, std::size_t name_len)
{
    put(name, name_len);
    start_words();
}

// The words of a line whose name has been put, at cursor.
static void start_words()
{
    if (out_size - report.out_len < finding_max)
        send();
    cursor = out + report.out_len;
}

static void end_line([[maybe_unused]] std::size_t most)
{
    std::size_t eol = std::strlen(plat_eol);
    std::memcpy(cursor, plat_eol, eol);
    cursor += eol;
    assert(cursor - (out + report.out_len) <= static_cast<std::ptrdiff_t>(most));
    report.out_len = static_cast<std::size_t>(cursor - out);
}

// "12 cut, 1 no-lf": the kinds found, each with its count; a file's cuts
// told apart by where what they drop starts, "12 cut (3 before column 73,
// 9 from 73 on)", when cuts_late is given.
static void put_counts(const std::int64_t* count, const std::int64_t* cuts_late)
{
    bool first = true;
    for (int k = 0; k < finding_kinds; k++) {
        if (count[k] == 0)
            continue;
        if (!first)
            put_text(", ");
        first = false;
        put_number(count[k]);
        *cursor++ = ' ';
        std::memcpy(cursor, kind_names[k].text, kind_names[k].len);
        cursor += kind_names[k].len;
        if (k == static_cast<int>(finding_kind::cut) && cuts_late) {
            put_text(" (");
            put_number(count[k] - *cuts_late);
            put_text(" before column ");
            put_number(late_column);
            put_text(", ");
            put_number(*cuts_late);
            put_text(" from ");
            put_number(late_column);
            put_text(" on)");
        }
    }
}

static void put_held_back()
{
    put_text("held back, no records written");
}

// The count, then one's words or many's after it.
static void put_count_of(std::int64_t n, const char* one, const char* many)
{
    const char* words = n == 1 ? one : many;
    put_number(n);
    std::size_t k = std::strlen(words);
    std::memcpy(cursor, words, k);
    cursor += k;
}

// A name is shown as it is, unless it holds a byte below 32 or 127: an LF
// or a CR in it would start a line of its own, which a reader of FILE:N:
// lines takes for a finding, and an ESC drives the terminal. Such a name
// is shown between double quotes, with C's escapes, so that it stays one
// line and says what it holds. Bytes from 128 on are those of names in
// UTF-8 and pass; so do the backslashes of Windows paths, in a name that
// needs no quotes.
static bool needs_quotes(const char* name, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) {
        auto b = static_cast<unsigned char>(name[i]);
        if (b < 32 || b == 127)
            return true;
    }
    return false;
}

// Gives the name as shown to give(p, k), in pieces: runs of its own bytes,
// and the escapes between them.
template <class Out>
static void show_name(const char* name, std::size_t n, Out&& give)
{
    if (!needs_quotes(name, n)) {
        give(name, n);
        return;
    }
    give("\"", 1);
    escape(name, n, give);
    give("\"", 1);
}

// Gives the text to give(p, k) with C's escapes for the bytes below 32,
// byte 127, the backslash and the double quote, as it stands between
// double quotes; other bytes, those from 128 on too, as they are.
template <class Out>
static void escape(const char* text, std::size_t n, Out&& give)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; i++) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 32 && b != 127 && b != '\\' && b != '"')
            continue;
        give(text + run, i - run);
        run = i + 1;
        char escaped[4] = {'\\'};
        std::size_t k = 2;
        switch (b) {
        case '\n':
            escaped[1] = 'n';
            break;
        case '\r':
            escaped[1] = 'r';
            break;
        case '\t':
            escaped[1] = 't';
            break;
        case '\\':
        case '"':
            escaped[1] = static_cast<char>(b);
            break;
        default:  // three octal digits, as \033
            escaped[1] = static_cast<char>('0' + (b >> 6));
            escaped[2] = static_cast<char>('0' + (b >> 3 & 7));
            escaped[3] = static_cast<char>('0' + (b & 7));
            k = 4;
        }
        give(escaped, k);
    }
    give(text + run, n - run);
}

// A finding's words go straight into out, which has room for the longest.
template <std::size_t n>
static void put_text(const char (&text)[n])
{
    std::memcpy(cursor, text, n - 1);
    cursor += n - 1;
}

// Written from its last digit back, two at a time: a run of many
// findings spends much of its time on their line numbers.
static void put_number(std::int64_t n)
{
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::uint64_t u = n < 0 ? 0 : static_cast<std::uint64_t>(n);
    static const std::uint64_t powers[] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
        1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
        1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000, 10000000000000000000u};
    int t = (static_cast<int>(std::bit_width(u | 1)) * 1233) >> 12;
    int digits = t + 1 - (u < powers[t]);
    char* p = cursor + digits;
    cursor = p;
    while (u >= std::uint64_t{1} << 32) {
        std::memcpy(p -= 2, pairs + 2 * (u % 100), 2);
        u /= 100;
    }
    std::uint32_t v = static_cast<std::uint32_t>(u);
    while (v >= 100) {
        std::memcpy(p -= 2, pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    u = v;
    if (u >= 10)
        std::memcpy(p - 2, pairs + 2 * u, 2);
    else
        p[-1] = static_cast<char>('0' + u);
}

// Standard output in blocks, the first failure told once.
static void put(const char* p, std::size_t n)
{
    if (n <= out_size - report.out_len) {
        std::memcpy(out + report.out_len, p, n);
        report.out_len += n;
        return;
    }
    while (n > 0) {
        // send() empties out; said again here for the compiler, which,
        // where it does not take send() in, would take the next bytes to
        // go past out (GCC 12's -Wstringop-overflow, on 32-bit x86).
        if (report.out_len == out_size) {
            send();
            report.out_len = 0;
        }
        std::size_t k = out_size - report.out_len < n ? out_size - report.out_len : n;
        std::memcpy(out + report.out_len, p, k);
        report.out_len += k;
        p += k;
        n -= k;
    }
}

static void send()
{
    if (report.out_len > 0 && !report.failed) {
        write_result r = files_write(plat_stdout, out, report.out_len);
        report.failed = r != write_result::done;
        // A reader who has gone away (Win32) needs no word.
        if (r == write_result::failed)
            report_problem("cannot write standard output", plat_reason());
    }
    report.out_len = 0;
}

// fixrec-check's arguments and files. Its width is stricter than
// fixrec's: a plain decimal number, as a safety net must not guess; for
// such a number, the two programs read the same width.
#include "check_run.h"

#include "check_convert.h"
#include "check_expand.h"
#include "check_files.h"
#include "check_report.h"
#include "check_scan.h"
#include "check_tree.h"
#include "platform.h"
#include "text_rules.h"
#include "width.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef FIXREC_VERSION
#error FIXREC_VERSION must name the version
#endif

static const char usage[] = "usage: fixrec-check [OPTION]... WIDTH [FILE]...";
constexpr std::size_t console_read_max = 16384;
// One line each, so that each ends as the system's lines do.
static const char* const help[] = {
    usage,
    "Reports each place where `fixrec WIDTH` would cut, drop or change the text,",
    "one line each, as FILE:LINE: what fixrec would do. A FILE that is a folder is",
    "walked, to every depth. With no FILE, or for -, reads standard input. WIDTH",
    "is a whole number from 0 to 2147483647. Options go before the first FILE.",
    "",
    "  --name PATTERN    take only files of that name from folders (* and ?, case",
    "                    aside); may be given again",
    "  --summary         one line for each file with findings, and the totals",
    "  --convert OUTDIR  write OUTDIR/NAME.rec, byte for byte fixrec's records, for",
    "                    each file that loses nothing; remove it for one that does;",
    "                    end with the totals, on standard error without --summary",
    "  --files-from LIST take the files that LIST names, one a line (- reads it from",
    "                    standard input), in place of FILEs; with --convert, each",
    "                    keeps its folders: OUTDIR/src/a/x.cbl.rec",
    "  --null            the names in LIST end in a zero byte, not a line end",
    "  --prune           with --convert, remove OUTDIR's records of files that a",
    "                    folder walked no longer gives; without it they are told",
    "  --accept KINDS    findings of these kinds hold nothing back: cut, zero, cr,",
    "                    no-lf, ctrl-z, bom, utf-16, tab (comma-separated)",
    "  --tabs            a tab in a record is a finding",
    "  --expand-tabs N   judge and convert each file with its tabs turned into",
    "                    spaces to the next multiple of N, as expand -t N does",
    "  --widths LIST     end with a table of what each width of LIST would cut",
    "                    and convert (up to 16, comma-separated: 72,80,132)",
    "  --help            show this and stop",
    "  --version         show the version and stop",
    "  --                what follows is WIDTH or files, even if it starts with -",
    "",
    "Exit status: 0 nothing would be lost or changed, 1 something would be,",
    "2 a file could not be read or written, the arguments are wrong or writing",
    "failed.",
};
static const char* const version[] = {"fixrec-check " FIXREC_VERSION};

struct run_state {
    const char* width_arg;
    std::int32_t width;
    std::int32_t expand_every;  // --expand-tabs N, or 0
    std::int32_t widths[widths_max];  // --widths
    int widths_n;
    files_handle file;  // the file being checked, or files_none for standard input
    bool stdin_console;
    bool at_end;         // a read has found its end
    bool judged;         // and the scan has ended
    const char* failed;  // the reason its reading failed, or null
    char failed_text[256];
    // With --expand-tabs, the file's bytes as read, before they are
    // expanded: taken up to raw_at of raw_len.
    std::size_t raw_at, raw_len;
};
static run_state run;
static unsigned char raw[65536];

static bool plain_width(const char* arg);
static bool read_list(const char* list, bool null, std::vector<std::string>* names);
static int check_file(const char* name, const char* records);
static long read_into_scan(unsigned char* buf, std::size_t n);
static long read_text(bool is_stdin, unsigned char* to, std::size_t n);
static long read_as_stored(bool is_stdin, unsigned char* to, std::size_t n);
static bool plain_number(const char* arg, std::int64_t most, std::int64_t* value);
static bool widths_list(const char* list);
static void read_rest(bool is_stdin);
static void read_failed(const char* reason);
static bool records_wanted();
static int keep_records(bool made, bool keep);
static int usage_error(const char* what, const char* arg);
template <std::size_t n>
static int show(const char* const (&lines)[n]);

// The option of name at argv[*i], with its value in the same argument
// after "=" or in the next one: the value, or null when a is not that
// option. *missing when it has no value.
static const char* option_value(char** argv, int argc, int* i, const char* name, bool* missing)
{
    const char* a = argv[*i];
    std::size_t k = std::strlen(name);
    if (std::strncmp(a, name, k) != 0)
        return nullptr;
    if (a[k] == '=')
        return a + k + 1;
    if (a[k] != '\0')
        return nullptr;
    if (*i + 1 == argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

int check_run(int argc, char** argv)
{
    report_start();
    run = {};
    std::vector<std::string> patterns;
    const char* outdir = nullptr;
    const char* list = nullptr;
    bool summary = false, tabs = false, prune = false, null = false;
    int first_file = argc;
    bool options = true;
    for (int i = 1; i < argc && first_file == argc; i++) {
        const char* a = argv[i];
        const char* value;
        bool missing = false;
        // A number is the width, even a negative one, which is then told
        // as no width.
        bool number = a[0] == '-' && a[1] >= '0' && a[1] <= '9' && !run.width_arg;
        if (!options || a[0] != '-' || a[1] == '\0' || number) {
            if (!run.width_arg)
                run.width_arg = a;
            else
                first_file = i;
        } else if (std::strcmp(a, "--") == 0) {
            options = false;
        } else if (std::strcmp(a, "--help") == 0) {
            return show(help);
        } else if (std::strcmp(a, "--version") == 0) {
            return show(version);
        } else if (std::strcmp(a, "--summary") == 0) {
            summary = true;
        } else if (std::strcmp(a, "--tabs") == 0) {
            tabs = true;
        } else if (std::strcmp(a, "--prune") == 0) {
            prune = true;
        } else if (std::strcmp(a, "--null") == 0) {
            null = true;
        } else if ((value = option_value(argv, argc, &i, "--files-from", &missing))) {
            if (!*value)
                return usage_error("an empty list name", nullptr);
            list = value;
        } else if ((value = option_value(argv, argc, &i, "--name", &missing))) {
            if (!*value)
                return usage_error("an empty pattern", nullptr);
            patterns.push_back(value);
        } else if ((value = option_value(argv, argc, &i, "--convert", &missing))) {
            if (!*value)
                return usage_error("an empty folder name", nullptr);
            outdir = value;
        } else if ((value = option_value(argv, argc, &i, "--expand-tabs", &missing))) {
            std::int64_t every;
            if (!plain_number(value, expand_every_max, &every) || every < 1)
                return usage_error("not a tab size from 1 to 1000", value);
            run.expand_every = static_cast<std::int32_t>(every);
        } else if ((value = option_value(argv, argc, &i, "--widths", &missing))) {
            if (!widths_list(value))
                return usage_error("not a list of up to 16 widths", value);
        } else if ((value = option_value(argv, argc, &i, "--accept", &missing))) {
            if (!report_accept(value))
                return usage_error("not kinds of finding", value);
        } else if (missing) {
            return usage_error("no value for", a);
        } else {
            return usage_error("unknown option", a);
        }
    }
    if (!run.width_arg)
        return usage_error("no width given", nullptr);
    if (!plain_width(run.width_arg))
        return usage_error("not a width", run.width_arg);
    run.width = parse_width(run.width_arg);
    char stdin_name[] = "-";
    char* stdin_only[] = {stdin_name};
    char** files = first_file == argc ? stdin_only : argv + first_file;
    int count = first_file == argc ? 1 : argc - first_file;
    bool stdin_named = std::any_of(files, files + count, [](const char* f) { return std::strcmp(f, "-") == 0; });
    // A list's names are taken in place of FILEs, which would be taken by
    // other rules for their records.
    if (list && first_file != argc)
        return usage_error(std::strcmp(list, "-") == 0 && stdin_named ? "standard input cannot be both the list and a file"
                                                                      : "no FILE goes with --files-from",
                           nullptr);
    if (null && !list)
        return usage_error("--null needs --files-from", nullptr);
    // Records need a name of their own, which standard input has not.
    if (outdir && !list && stdin_named)
        return usage_error("standard input cannot be converted", nullptr);
    if (prune && !outdir)
        return usage_error("--prune needs --convert", nullptr);
    // The whole list is read before any file is taken, or any output
    // folder held: a list that cannot be read takes none.
    std::vector<std::string> listed;
    if (list && !read_list(list, null, &listed))
        return 2;
    report_set_summary(summary);
    report_set_converting(outdir != nullptr);
    scan_find_tabs(tabs);
    scan_widths(run.widths, run.widths_n);
    if (run.widths_n > 0)
        report_set_widths(run.widths, run.widths_n);
    tree_choose(patterns);
    // A run refused its output folder takes no file: its one line tells
    // all, with no closing line.
    if (outdir && !tree_convert_to(outdir, prune))
        return 2;
    int status = list ? tree_take_list(listed, check_file) : tree_take(files, count, check_file);
    report_totals();
    if (report_failed())
        return 2;
    return status == 2 ? 2 : report_any() ? 1 : 0;
}

// The names of the list: the file of that name, or standard input for
// "-", each ended by an LF (a CR before it is taken for part of a CR LF,
// as lists made on Windows end their lines), or with null by a zero byte,
// as find -print0 writes them; the last may be unended. Empty names are
// skipped, as a list's blank lines. False, told, when the list cannot be
// read, or holds a zero byte without null: a list made for --null, whose
// names would run together.
static bool read_list(const char* list, bool null, std::vector<std::string>* names)
{
    bool is_stdin = std::strcmp(list, "-") == 0;
    bool console = is_stdin && plat_is_console(plat_stdin);
    files_handle f = is_stdin ? files_none : files_open(list);
    if (!is_stdin && f == files_none) {
        report_problem(list, files_reason());
        return false;
    }
    std::string text, failed;
    static unsigned char buf[65536];
    for (bool ended = false; !ended;) {
        long r;
        if (is_stdin) {
            do
                r = plat_read(plat_stdin, buf, console ? console_read_max : sizeof buf);
            while (r == plat_interrupted);
            if (r < 0)
                failed = plat_reason();
        } else {
            r = files_read(f, buf, sizeof buf);
            if (r < 0)
                failed = files_reason();
        }
        if (r <= 0)
            break;
        auto n = static_cast<std::size_t>(r);
        // A Ctrl-Z typed on a console ends the list, as it ends a file.
        if (void* z = console ? std::memchr(buf, text_ctrl_z, n) : nullptr) {
            n = static_cast<std::size_t>(static_cast<unsigned char*>(z) - buf);
            ended = true;
        }
        text.append(reinterpret_cast<const char*>(buf), n);
    }
    if (!is_stdin)
        files_close(f);
    if (!failed.empty()) {
        report_problem(list, failed.c_str());
        return false;
    }
    char end = null ? '\0' : '\n';
    if (!null && text.find('\0') != std::string::npos) {
        report_problem(list, "holds a zero byte: --null reads a list of names that end in one");
        return false;
    }
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = text.find(end, from);
        if (to == std::string::npos)
            to = text.size();
        std::size_t k = to - from;
        if (!null && k > 0 && text[to - 1] == '\r')
            k--;
        if (k > 0)
            names->push_back(text.substr(from, k));
        from = to + 1;
    }
    return true;
}

// Digits only, and no more than the widest width fixrec makes, which
// fixrec would reach for any larger number too.
static bool plain_width(const char* arg)
{
    std::int64_t value;
    return plain_number(arg, 2147483647, &value);
}

// Widths as WIDTH is written, separated by commas, into run.widths; given
// again, the list replaces the one before.
static bool widths_list(const char* list)
{
    run.widths_n = 0;
    for (const char* p = list;; p++) {
        const char* comma = std::strchr(p, ',');
        std::string one(p, comma ? static_cast<std::size_t>(comma - p) : std::strlen(p));
        std::int64_t width;
        if (run.widths_n == widths_max || !plain_number(one.c_str(), 2147483647, &width))
            return false;
        run.widths[run.widths_n++] = static_cast<std::int32_t>(width);
        if (!comma)
            return true;
        p = comma;
    }
}

// A plain decimal number up to most, as a width is.
static bool plain_number(const char* arg, std::int64_t most, std::int64_t* value)
{
    *value = 0;
    for (const char* p = arg; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        *value = *value * 10 + (*p - '0');
        if (*value > most)
            return false;
    }
    return *arg != '\0';
}

// Reads one file to its end, or as far as it matters, and makes its
// records when they are wanted; "-" is standard input. Returns 2 when it
// could not be read, or its records not written (told), else 0.
static int check_file(const char* name, const char* records)
{
    bool is_stdin = std::strcmp(name, "-") == 0;
    run.stdin_console = is_stdin && plat_is_console(plat_stdin);
    run.failed = nullptr;
    run.at_end = false;
    run.judged = false;
    run.file = is_stdin ? files_none : tree_open_file();
    if (!is_stdin && run.file == files_none) {
        report_problem(name, files_reason());
        // Records of what can no longer be read would be records of nothing known.
        if (records)
            tree_records_remove_old();
        return 2;
    }
    // The findings written to it would be read back, without end.
    if (is_stdin ? plat_input_is_output() : files_is_output(run.file)) {
        if (!is_stdin)
            files_close(run.file);
        report_problem(name, "input file is output file");
        if (records)
            tree_records_remove_old();
        return 2;
    }
    scan_open(run.width);
    report_open(name, run.width);
    run.raw_at = run.raw_len = 0;
    if (run.expand_every > 0)
        expand_open(run.expand_every);
    // The records are made as the file is read, by fixrec's own core, under
    // a name of their own until they are whole and wanted.
    convert_result made = convert_result::not_wanted;
    char not_made[512] = "";
    if (records) {
        const char* why;
        made = convert_records(run.width_arg, read_into_scan, records_wanted, tree_records_create, tree_records_drop,
                               &why);
        if (made == convert_result::failed)
            std::strncpy(not_made, why, sizeof not_made - 1);
    }
    read_rest(is_stdin);
    // What a file that could not be read to its end held so far is told;
    // its end is not known.
    if (run.failed)
        scan_stop();
    else if (!run.judged)
        scan_end();
    bool held = records && report_held();
    report_close(held);
    if (run.widths_n > 0)
        report_widths_file(scan_widths_tally(), !run.failed);
    if (!is_stdin)
        files_close(run.file);
    int status = 0;
    if (run.failed) {
        report_problem(name, run.failed);
        status = 2;
    }
    if (records) {
        if (made == convert_result::made) {
            const char* why;
            made = convert_keep(!held && status == 0, &why);
            if (made == convert_result::failed)
                std::strncpy(not_made, why, sizeof not_made - 1);
        }
        // Where the failure was the records' folder or name, it is told already.
        if (not_made[0] || tree_told()) {
            if (!tree_told())
                report_problem(records, not_made);
            status = 2;
        }
        bool keep = !held && status == 0;
        int kept = keep_records(made == convert_result::made, keep);
        // Each record is the width's bytes and a CR LF.
        if (keep && made == convert_result::made && kept == 0)
            report_converted(convert_bytes() / (std::int64_t{run.width} + 2));
        status = kept > status ? kept : status;
    }
    return status;
}

// Gives the scan the file's bytes that it has not had: all of them, or,
// after fixrec's core has made the records, what the core did not read
// (past a Ctrl-Z, past a write that failed, or once the file was held
// back).
static void read_rest(bool is_stdin)
{
    while (!run.failed && !run.at_end && scan_needs_more()) {
        std::size_t room;
        unsigned char* to = scan_room(&room);
        long r = read_text(is_stdin, to, room);
        if (r <= 0)
            break;
        // A Ctrl-Z typed on a console ends the input, as it ends
        // fixrec's: nothing after it is read, nor told as dropped.
        if (run.stdin_console) {
            if (void* z = std::memchr(to, text_ctrl_z, static_cast<std::size_t>(r))) {
                scan_put(static_cast<std::size_t>(static_cast<unsigned char*>(z) - to) + 1);
                break;
            }
        }
        scan_put(static_cast<std::size_t>(r));
    }
}

// The file's next bytes as the scan and the records take them: as stored,
// or, with --expand-tabs, expanded from the bytes as stored, which go
// through raw. A count, 0 at the end, or -1 when a read failed (told by
// read_failed()).
static long read_text(bool is_stdin, unsigned char* to, std::size_t n)
{
    if (run.expand_every == 0)
        return read_as_stored(is_stdin, to, n);
    for (;;) {
        const unsigned char* from = raw + run.raw_at;
        std::size_t put = expand_bytes(&from, raw + run.raw_len, to, n);
        run.raw_at = static_cast<std::size_t>(from - raw);
        if (put > 0)
            return static_cast<long>(put);
        long r = read_as_stored(is_stdin, raw, sizeof raw);
        if (r <= 0)
            return r;
        run.raw_at = 0;
        run.raw_len = static_cast<std::size_t>(r);
    }
}

static long read_as_stored(bool is_stdin, unsigned char* to, std::size_t n)
{
    if (run.stdin_console && n > console_read_max)
        n = console_read_max;
    long r;
    if (is_stdin) {
        do
            r = plat_read(plat_stdin, to, n);
        while (r == plat_interrupted);
        if (r < 0)
            read_failed(plat_reason());
    } else {
        r = files_read(run.file, to, n);
        if (r < 0)
            read_failed(files_reason());
    }
    return r < 0 ? -1 : r;
}

// The reason is kept, as the system's text for it may not last.
static void read_failed(const char* reason)
{
    std::strncpy(run.failed_text, reason, sizeof run.failed_text - 1);
    run.failed = run.failed_text;
}

// Whether the records being made may still be kept.
static bool records_wanted()
{
    return !run.failed && !report_held();
}

// The source of fixrec's core as it converts: the file's bytes, each read
// also given to the scan, as far as it wants them.
static long read_into_scan(unsigned char* buf, std::size_t n)
{
    if (run.judged)
        return 0;
    // A file that fits one read is read to its end first and judged whole
    // before any of its records are made, so that records held back never
    // reach the disk, however wide: its findings are only known at its end.
    std::size_t got = 0;
    while (got < n) {
        long r = read_text(false, buf + got, n - got);
        if (r <= 0) {
            run.at_end = r == 0;
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    for (std::size_t at = 0; at < got && scan_needs_more();) {
        std::size_t room;
        unsigned char* to = scan_room(&room);
        std::size_t k = room < got - at ? room : got - at;
        std::memcpy(to, buf + at, k);
        scan_put(k);
        at += k;
    }
    if (run.failed)
        return -1;
    if (run.at_end) {
        scan_end();
        run.judged = true;
    }
    return static_cast<long>(got);
}

// The records made, if any, become those of the file when keep is true.
// Else there are none, nor any older ones: a file that loses something,
// or whose records could not be made whole, has none, so that none are
// taken for its records now. Returns 2 when that could not be done
// (told), else 0.
static int keep_records(bool made, bool keep)
{
    if (keep && made)
        return tree_records_keep() ? 0 : 2;
    // A failure told already is the file's status, whether or not the
    // older records go.
    bool told = tree_told();
    bool gone = tree_records_remove_old();
    return told || !gone ? 2 : 0;
}

static int usage_error(const char* what, const char* arg)
{
    const char* parts[] = {what, arg ? " '" : "", arg ? arg : "", arg ? "'" : "", " (", usage,
                           ", WIDTH from 0 to 2147483647)"};
    report_problem_line(parts, 7);
    return 2;
}

// Shows the lines on standard output, each with the system's line end, in
// one write. Returns the status: 0, or 2 when they could not be written.
template <std::size_t n>
static int show(const char* const (&lines)[n])
{
    char text[4096];
    std::size_t len = 0;
    for (const char* line : lines) {
        std::size_t k = std::strlen(line), eol = std::strlen(plat_eol);
        if (len + k + eol > sizeof text)
            return 2;
        std::memcpy(text + len, line, k);
        std::memcpy(text + len + k, plat_eol, eol);
        len += k + eol;
    }
    write_result r = files_write(plat_stdout, text, len);
    // A reader who has gone away (Win32) needs no word, as for findings.
    if (r == write_result::failed)
        report_problem("cannot write standard output", plat_reason());
    return r == write_result::done ? 0 : 2;
}


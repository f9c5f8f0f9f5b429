// fixrec-check's arguments and files. Its width is stricter than
// fixrec's: a plain decimal number, as a safety net must not guess; for
// such a number, the two programs read the same width.
#include "check_run.h"

#include "check_files.h"
#include "check_report.h"
#include "check_scan.h"
#include "platform.h"
#include "text_rules.h"
#include "width.h"

#include <cstring>

#ifndef FIXREC_VERSION
#error FIXREC_VERSION must name the version
#endif

static const char usage[] = "usage: fixrec-check WIDTH [FILE...]";
constexpr std::size_t console_read_max = 16384;
// One line each, so that each ends as the system's lines do.
static const char* const help[] = {
    usage,
    "Reports each place where `fixrec WIDTH` would cut, drop or change the text,",
    "one line each, as FILE:LINE: what fixrec would do. With no FILE, or for -,",
    "reads standard input. WIDTH is a whole number from 0 to 2147483647.",
    "",
    "  --help     show this and stop",
    "  --version  show the version and stop",
    "  --         what follows is files, even if it starts with -",
    "",
    "Exit status: 0 nothing would be lost or changed, 1 something would be,",
    "2 a file could not be read, the arguments are wrong or writing failed.",
};
static const char* const version[] = {"fixrec-check " FIXREC_VERSION};

static bool plain_width(const char* arg);
static int check_file(const char* name, std::int32_t width);
static int usage_error(const char* what, const char* arg);
template <std::size_t n>
static int show(const char* const (&lines)[n]);

int check_run(int argc, char** argv)
{
    report_start();
    const char* width_arg = nullptr;
    int first_file = argc;
    bool options = true;
    for (int i = 1; i < argc && first_file == argc; i++) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && std::strcmp(a, "--help") == 0) {
            return show(help);
        } else if (options && std::strcmp(a, "--version") == 0) {
            return show(version);
        } else if (!width_arg) {
            width_arg = a;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            return usage_error("unknown option", a);
        } else {
            first_file = i;
        }
    }
    if (!width_arg)
        return usage_error("no width given", nullptr);
    if (!plain_width(width_arg))
        return usage_error("not a width", width_arg);
    std::int32_t width = parse_width(width_arg);
    int status = 0;
    if (first_file == argc) {
        status = check_file("-", width);
    } else {
        for (int i = first_file; i < argc && !report_failed(); i++) {
            int s = check_file(argv[i], width);
            status = s > status ? s : status;
        }
    }
    if (report_failed())
        return 2;
    return status == 2 ? 2 : report_any() ? 1 : 0;
}

// Digits only, and no more than the widest width fixrec makes, which
// fixrec would reach for any larger number too.
static bool plain_width(const char* arg)
{
    std::int64_t value = 0;
    for (const char* p = arg; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 2147483647)
            return false;
    }
    return *arg != '\0';
}

// Reads one file to its end, or as far as it matters; "-" is standard input.
// Returns 2 when it could not be read (told), else 0.
static int check_file(const char* name, std::int32_t width)
{
    bool is_stdin = std::strcmp(name, "-") == 0;
    bool stdin_console = is_stdin && plat_is_console(plat_stdin);
    files_handle f = is_stdin ? files_none : files_open(name);
    if (!is_stdin && f == files_none) {
        report_problem(name, files_reason());
        return 2;
    }
    // The findings written to it would be read back, without end.
    if (is_stdin ? plat_input_is_output() : files_is_output(f)) {
        if (!is_stdin)
            files_close(f);
        report_problem(name, "input file is output file");
        return 2;
    }
    scan_open(width);
    report_open(name, width);
    const char* failed = nullptr;
    while (scan_needs_more()) {
        std::size_t room;
        unsigned char* to = scan_room(&room);
        long r;
        if (is_stdin) {
            // A console is read a line at a time anyway, and an old one
            // may refuse a request of a megabyte.
            if (stdin_console && room > console_read_max)
                room = console_read_max;
            do
                r = plat_read(plat_stdin, to, room);
            while (r == plat_interrupted);
            if (r < 0)
                failed = plat_reason();
            // A Ctrl-Z typed on a console ends the input, as it ends
            // fixrec's: nothing after it is read, nor told as dropped.
            if (stdin_console && r > 0) {
                if (void* z = std::memchr(to, text_ctrl_z, static_cast<std::size_t>(r))) {
                    scan_put(static_cast<std::size_t>(static_cast<unsigned char*>(z) - to) + 1);
                    break;
                }
            }
        } else {
            r = files_read(f, to, room);
            if (r < 0)
                failed = files_reason();
        }
        if (r <= 0)
            break;
        scan_put(static_cast<std::size_t>(r));
    }
    // What a file that could not be read to its end held so far is told;
    // its end is not known.
    if (failed)
        scan_stop();
    else
        scan_end();
    report_flush();
    if (!is_stdin)
        files_close(f);
    if (failed) {
        report_problem(name, failed);
        return 2;
    }
    return 0;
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
    char text[2048];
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

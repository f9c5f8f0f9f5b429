#include "check_report.h"

#include "check_files.h"
#include "platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

// As many findings as wait for their file's end; a file with more has the
// first ones written out early.
constexpr int waiting_max = 16384;
constexpr std::size_t out_size = 65536;
// The longest line a finding makes, the file's name aside.
constexpr std::size_t finding_max = 256;

struct report_state {
    const char* name;
    std::size_t name_len;
    std::int32_t width;
    int waiting;
    bool any;
    bool failed;
    std::size_t out_len;
};
static report_state report;
static finding findings[waiting_max];
static char out[out_size];

static void put(const char* p, std::size_t n);
static void send();
static int describe(const finding& f, bool valid_utf8, char* to, std::size_t size);

void report_start()
{
    report = {};
}

void report_problem(const char* what, const char* reason)
{
    char line[1024];
    int n = std::snprintf(line, sizeof line, "fixrec-check: %s%s%s%s", what, reason ? ": " : "", reason ? reason : "",
                          plat_eol);
    std::size_t k = n < 0 ? 0 : static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    files_write(plat_stderr, line, k);
}

void report_open(const char* name, std::int32_t width)
{
    report.name = name;
    report.name_len = std::strlen(name);
    report.width = width;
    report.waiting = 0;
}

bool report_add(const finding& f)
{
    if (report.waiting == waiting_max)
        return false;
    findings[report.waiting++] = f;
    report.any = true;
    return true;
}

void report_flush(bool valid_utf8)
{
    char line[finding_max];
    for (int i = 0; i < report.waiting; i++) {
        const finding& f = findings[i];
        put(report.name, report.name_len);
        int n = std::snprintf(line, sizeof line, ":%" PRId64 ": ", f.line);
        put(line, static_cast<std::size_t>(n));
        n = describe(f, valid_utf8, line, sizeof line);
        put(line, static_cast<std::size_t>(n));
        put(plat_eol, std::strlen(plat_eol));
    }
    report.waiting = 0;
    send();
}

bool report_any()
{
    return report.any;
}

bool report_failed()
{
    return report.failed;
}

// What fixrec would do there, in words, and what mends it where a command does.
static int describe(const finding& f, bool valid_utf8, char* to, std::size_t size)
{
    switch (f.kind) {
    case finding_kind::utf16:
        return std::snprintf(to, size,
                             "looks like UTF-16 (%s%s): fixrec reads 8-bit text, and would make records of "
                             "spaces; convert it first, e.g. iconv -f %s -t UTF-8",
                             f.a == 1 ? "little-endian" : "big-endian", f.b ? ", with a byte order mark" : "",
                             f.b ? "UTF-16" : (f.a == 1 ? "UTF-16LE" : "UTF-16BE"));
    case finding_kind::utf8_bom:
        return std::snprintf(to, size,
                             "UTF-8 byte order mark: its 3 bytes go into the first record; "
                             "sed '1s/^\\xEF\\xBB\\xBF//' drops it");
    case finding_kind::cut:
        return std::snprintf(to, size, "line of %" PRId64 " byte%s is cut to %" PRId32 "%s", f.a, f.a == 1 ? "" : "s",
                             report.width, f.in_utf8_char && valid_utf8 ? ", inside a UTF-8 character" : "");
    case finding_kind::zero_byte:
        return std::snprintf(to, size, "zero byte at column %" PRId64 " ends the line: the rest becomes spaces",
                             f.a);
    case finding_kind::lone_cr:
        if (f.b == 1)
            return std::snprintf(to, size, "CR at column %" PRId64 " is not part of a CR LF: it is removed", f.a);
        return std::snprintf(to, size,
                             "%" PRId64 " CRs not part of a CR LF, the first at column %" PRId64
                             ", are removed: lines that end in CR alone run together (tr '\\r' '\\n' converts them)",
                             f.b, f.a);
    case finding_kind::unfinished:
        if (f.b)
            return std::snprintf(to, size, "last line has no LF before the Ctrl-Z: it is dropped");
        return std::snprintf(to, size, "last line has no LF: it is dropped; sed '$a\\' adds one");
    case finding_kind::after_ctrl_z:
        return std::snprintf(to, size, "Ctrl-Z at column %" PRId64 " ends the text: the %" PRId64
                             " byte%s after it %s dropped", f.a, f.b, f.b == 1 ? "" : "s", f.b == 1 ? "is" : "are");
    }
    return 0;
}

// Standard output in blocks, the first failure told once.
static void put(const char* p, std::size_t n)
{
    while (n > 0) {
        if (report.out_len == out_size)
            send();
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

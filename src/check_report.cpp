#include "check_report.h"

#include "check_files.h"
#include "platform.h"

#include <bit>
#include <cassert>
#include <cstring>

// As many findings as wait for their file's end; a file with more has the
// first ones written out early.
constexpr int waiting_max = 16384;
constexpr std::size_t out_size = 65536;
// The most that a finding's words take, its file's name aside.
constexpr std::size_t finding_max = 512;

struct report_state {
    const char* name;
    std::size_t name_len;
    std::int32_t width;
    int waiting;
    bool any;
    bool failed;
    std::size_t out_len;
    char name64[64];      // the name, when it is no longer, for a copy of fixed size
    char width_text[48];  // " bytes is cut to W", written once for the file
    std::size_t width_len;
};
static report_state report;
static finding findings[waiting_max];
static char out[out_size];
static char* cursor;  // where the finding being written goes on

static void put(const char* p, std::size_t n);
static void send();
static void describe(const finding& f);
[[gnu::always_inline]] inline static void describe_cut(const finding& f);
template <std::size_t n>
static void put_text(const char (&text)[n]);
static void put_number(std::int64_t n);

void report_start()
{
    report = {};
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
    bool fits = true;
    auto add = [&](const char* part) {
        std::size_t k = std::strlen(part);
        fits = fits && k <= sizeof line - n;
        if (fits) {
            std::memcpy(line + n, part, k);
            n += k;
        }
    };
    add("fixrec-check: ");
    for (int i = 0; i < count; i++)
        add(parts[i]);
    add(plat_eol);
    if (fits) {
        files_write(plat_stderr, line, n);
        return;
    }
    files_write(plat_stderr, "fixrec-check: ", std::strlen("fixrec-check: "));
    for (int i = 0; i < count; i++)
        files_write(plat_stderr, parts[i], std::strlen(parts[i]));
    files_write(plat_stderr, plat_eol, std::strlen(plat_eol));
}

void report_open(const char* name, std::int32_t width)
{
    report.name = name;
    report.name_len = std::strlen(name);
    std::memset(report.name64, 0, sizeof report.name64);
    if (report.name_len <= sizeof report.name64)
        std::memcpy(report.name64, name, report.name_len);
    report.width = width;
    report.waiting = 0;
    char* keep = cursor;
    cursor = report.width_text;
    put_text(" bytes is cut to ");
    put_number(width);
    report.width_len = static_cast<std::size_t>(cursor - report.width_text);
    cursor = keep;
}

bool report_add(const finding& f)
{
    if (report.waiting == waiting_max)
        return false;
    findings[report.waiting++] = f;
    report.any = true;
    return true;
}

void report_flush()
{
    std::size_t eol = std::strlen(plat_eol);
    for (int i = 0; i < report.waiting; i++) {
        const finding& f = findings[i];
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
    send();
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

bool report_any()
{
    return report.any;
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

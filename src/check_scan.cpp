#include "check_scan.h"

#include "check_report.h"
#include "classify.h"
#include "text_rules.h"

#include <bit>
#include <cassert>
#include <cstring>

// Reads go into one buffer, taken whole each time; its tail is padding
// for the classifier, which looks at 64 bytes at a time.
constexpr std::size_t scan_block = std::size_t{1} << 20;
// Whether a file is UTF-16 is judged on its first bytes: this many, or the
// whole file if it is shorter.
constexpr std::size_t utf16_sample = 4096;
static_assert(scan_block >= utf16_sample);

static unsigned char buf[scan_block + classify_chunk];
static std::uint64_t ctl[scan_block / classify_chunk + 1];

// Where UTF-8 validation stands between two reads.
struct utf8_state {
    int need;              // continuation bytes still due
    unsigned char lo, hi;  // the range of the next one (narrower after E0, ED, F0, F4)
    bool valid;
};

// The file's state, set in one go when it opens. Offsets count the file's
// bytes as stored, from 0.
struct scan_state {
    std::int32_t width;
    std::size_t fill;         // bytes in buf not yet taken
    std::int64_t offset;      // the file offset of buf[0]
    bool started;             // the file's start has been judged
    bool utf16;               // taken as UTF-16: nothing more is looked at
    // The line being read.
    std::int64_t line;        // its number: 1 + the LFs before it
    std::int64_t line_start;  // the offset of its first byte
    std::int64_t crs;         // CRs in it so far: fixrec drops every one
    std::int64_t lone_crs;    // of those, the ones not followed by an LF
    std::int64_t lone_cr_col; // the column of the first of them
    // The last byte taken was a CR, at this column: whether an LF follows
    // it is for the next read to tell.
    std::int64_t cr_last_col;
    std::int64_t zero_col;    // a zero byte within its first W bytes, or 0
    bool line_has_more;       // a finding besides a cut: a zero byte or a lone CR
    std::int64_t first_line_lone_crs;  // the first line's, once it has ended
    std::int64_t crs_before_read;  // its CRs in the reads before this one
    int cut_byte;             // the first byte a cut would drop, once known; else -1
    // After a Ctrl-Z: the text is over, and what follows is only counted.
    bool text_over;
    std::int64_t ctrl_z_line, ctrl_z_col;
    std::int64_t after_ctrl_z;  // bytes after it
    bool only_ctrl_z_after;     // every one of them another Ctrl-Z
    utf8_state utf8;
};
static scan_state scan;

static void take(std::size_t n);
static void judge_start();
static void take_text(std::size_t n);
static bool take_control(std::size_t i, std::size_t n);
static int cut_byte(std::int64_t limit);
static void lone_cr(std::int64_t column);
static void end_unfinished_line(bool at_ctrl_z);
static void line_findings(std::int64_t lf);
static void count_after_ctrl_z(const unsigned char* p, std::size_t n);
static void check_utf8(const unsigned char* p, std::size_t n);
static bool all_ascii(const unsigned char* p, std::size_t n);
static void add(const finding& f);

void scan_open(std::int32_t width)
{
    assert(width >= 0);
    scan = {};
    scan.width = width;
    scan.line = 1;
    scan.cut_byte = -1;
    scan.only_ctrl_z_after = true;
    scan.utf8 = {0, 0x80, 0xbf, true};
}

unsigned char* scan_room(std::size_t* n)
{
    *n = scan_block - scan.fill;
    return buf + scan.fill;
}

void scan_put(std::size_t n)
{
    assert(n <= scan_block - scan.fill);
    scan.fill += n;
    // The start is judged on enough of the file, whatever the first read gave.
    if (!scan.started && scan.fill < utf16_sample)
        return;
    take(scan.fill);
}

bool scan_needs_more()
{
    return !scan.utf16;
}

void scan_end()
{
    take(scan.fill);
    if (scan.utf16)
        return;
    if (scan.text_over) {
        if (!scan.only_ctrl_z_after)
            add({scan.ctrl_z_line, scan.ctrl_z_col, scan.after_ctrl_z, finding_kind::after_ctrl_z, false});
    } else if (scan.offset > scan.line_start) {
        // The last line has no LF: what is in it is dropped whole.
        end_unfinished_line(false);
    }
    // A text of one line whose CRs are not CR LFs: its lines end in CR
    // alone. The finding that counts them says so.
    bool one_line = scan.line == 1 || (scan.line == 2 && scan.offset == scan.line_start && !scan.text_over);
    if (one_line && scan.first_line_lone_crs >= 2)
        report_cr_line_ends(1);
}

bool scan_valid_utf8()
{
    return scan.utf8.valid && scan.utf8.need == 0;
}

// Takes buf[0, n) and empties buf.
static void take(std::size_t n)
{
    if (!scan.started && n > 0)
        judge_start();
    if (scan.utf16)
        n = 0;
    else if (scan.text_over)
        count_after_ctrl_z(buf, n);
    else
        take_text(n);
    scan.offset += static_cast<std::int64_t>(n);
    scan.fill = 0;
}

// A UTF-16 file (a byte order mark, or zero bytes at every other place)
// becomes records of spaces: one finding says so, and nothing else is
// looked at. A UTF-8 byte order mark goes into the first record.
static void judge_start()
{
    scan.started = true;
    std::size_t n = scan.fill < utf16_sample ? scan.fill : utf16_sample;
    if (n >= 2 && ((buf[0] == 0xff && buf[1] == 0xfe) || (buf[0] == 0xfe && buf[1] == 0xff))) {
        scan.utf16 = true;
        add({1, buf[0] == 0xff ? 1 : 2, 1, finding_kind::utf16, false});
        return;
    }
    // Two characters at least, and a whole number of them in a short file:
    // a line of 8-bit text with a zero byte is not taken for UTF-16.
    bool whole = n >= 4 && (n == utf16_sample || n % 2 == 0);
    bool odd_zero = whole, even_zero = whole, others = false;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        even_zero = even_zero && buf[i] == 0;
        odd_zero = odd_zero && buf[i + 1] == 0;
        others = others || buf[i] != 0 || buf[i + 1] != 0;
    }
    if (others && (odd_zero || even_zero)) {
        scan.utf16 = true;
        add({1, odd_zero ? 1 : 2, 0, finding_kind::utf16, false});
        return;
    }
    if (n >= 3 && buf[0] == 0xef && buf[1] == 0xbb && buf[2] == 0xbf)
        add({1, 0, 0, finding_kind::utf8_bom, false});
}

// The text in buf[0, n): only its control bytes are looked at one by one.
// Most are the LFs of lines that fit and the CRs of CR LFs: those take a
// few steps here; anything else goes to a function of its own.
static void take_text(std::size_t n)
{
    if (n == 0)
        return;
    // A CR last in the read before is a CR LF's if this read starts with its LF.
    if (scan.cr_last_col > 0 && buf[0] != text_lf)
        lone_cr(scan.cr_last_col);
    scan.cr_last_col = 0;
    scan.crs_before_read = scan.crs;
    std::size_t words = (n + classify_chunk - 1) / classify_chunk;
    std::memset(buf + n, 'x', words * classify_chunk - n);
    classify(buf, words * classify_chunk, ctl);
    const std::int64_t width = scan.width;
    for (std::size_t w = 0; w < words; w++) {
        for (std::uint64_t m = ctl[w]; m != 0; m &= m - 1) {
            std::size_t i = w * classify_chunk + static_cast<std::size_t>(ctl_zeros(m));
            unsigned char c = buf[i];
            if (c == text_lf) {
                std::int64_t at = scan.offset + static_cast<std::int64_t>(i);
                std::int64_t length = at - scan.line_start - scan.crs;
                if (length > width || scan.line_has_more) {
                    // Most such lines are only too long: the cut byte is in
                    // this read, and the line's one CR, if any, ends it.
                    if (!scan.line_has_more && scan.line_start >= scan.offset && scan.crs <= 1) {
                        int cut = buf[scan.line_start + width - scan.offset];
                        add({scan.line, length, 0, finding_kind::cut, (cut & 0xc0) == 0x80});
                    } else {
                        line_findings(at);
                    }
                }
                scan.line++;
                scan.line_start = at + 1;
                scan.crs = 0;
            } else if (c == text_cr && i + 1 < n && buf[i + 1] == text_lf) {
                scan.crs++;
            } else if (!take_control(i, n)) {
                // A Ctrl-Z: the text ends before it.
                check_utf8(buf, i);
                count_after_ctrl_z(buf + i + 1, n - i - 1);
                return;
            }
        }
    }
    // The first byte a cut drops may be in this read, in a line that goes on.
    std::int64_t end = scan.offset + static_cast<std::int64_t>(n);
    if (scan.cut_byte < 0 && end - scan.line_start - scan.crs > width)
        scan.cut_byte = cut_byte(end);
    check_utf8(buf, n);
}

// Every control byte but an LF and the CR of a CR LF. False at a Ctrl-Z.
[[gnu::noinline]] static bool take_control(std::size_t i, std::size_t n)
{
    std::int64_t at = scan.offset + static_cast<std::int64_t>(i);
    std::int64_t column = at - scan.line_start + 1;
    switch (buf[i]) {
    case text_cr:
        // Not followed by its LF, or last in this read.
        scan.crs++;
        if (i + 1 == n)
            scan.cr_last_col = column;
        else
            lone_cr(column);
        break;
    case text_zero:
        // Its place in the content, the CRs before it gone.
        if (scan.zero_col == 0 && column - 1 - scan.crs < scan.width) {
            scan.zero_col = column;
            scan.line_has_more = true;
        }
        break;
    case text_ctrl_z:
        scan.text_over = true;
        scan.ctrl_z_line = scan.line;
        scan.ctrl_z_col = column;
        if (at > scan.line_start)
            end_unfinished_line(true);
        return false;
    default:
        break;  // a tab or another control byte: a byte like any other
    }
    return true;
}

// The first byte that a cut of the line drops: its content's byte W, the
// CRs gone. Looked for in this read's part of the line, up to offset
// limit; -1 when it is not there. The line's bytes in earlier reads were
// looked at then.
static int cut_byte(std::int64_t limit)
{
    std::int64_t from = scan.line_start > scan.offset ? scan.line_start : scan.offset;
    // The content before from: the line's CRs before this read all lie before it.
    std::int64_t crs_before = scan.line_start >= scan.offset ? 0 : scan.crs_before_read;
    std::int64_t content = from - scan.line_start - crs_before;
    const unsigned char* p = buf + (from - scan.offset);
    const unsigned char* end = buf + (limit - scan.offset);
    while (p < end) {
        const void* cr = std::memchr(p, text_cr, static_cast<std::size_t>(end - p));
        const unsigned char* run_end = cr ? static_cast<const unsigned char*>(cr) : end;
        if (content + (run_end - p) > scan.width)
            return p[scan.width - content];
        content += run_end - p;
        p = run_end + 1;
    }
    return -1;
}

// A last line without its LF, before the end or a Ctrl-Z, gives no
// record: that is its finding. Its CRs are told besides when they are not
// CR LFs: a file whose lines end in CR alone is one such line, and one
// finding says so.
static void end_unfinished_line(bool at_ctrl_z)
{
    if (scan.cr_last_col > 0)
        lone_cr(scan.cr_last_col);
    scan.cr_last_col = 0;
    if (scan.lone_crs > 0)
        add({scan.line, scan.lone_cr_col, scan.lone_crs, finding_kind::lone_cr, false});
    if (scan.line == 1)
        scan.first_line_lone_crs = scan.lone_crs;
    add({scan.line, 0, at_ctrl_z ? 1 : 0, finding_kind::unfinished, false});
}

static void lone_cr(std::int64_t column)
{
    if (scan.lone_crs++ == 0)
        scan.lone_cr_col = column;
    scan.line_has_more = true;
}

// The LF at offset lf ends a line that has findings.
[[gnu::noinline]] static void line_findings(std::int64_t lf)
{
    std::int64_t length = lf - scan.line_start - scan.crs;
    if (length > scan.width) {
        // Most lines hold no CR but that of their CR LF, after their content.
        bool crs_after_content = scan.crs == 0 || (scan.crs == 1 && lf > scan.offset && buf[lf - 1 - scan.offset] == text_cr);
        if (scan.cut_byte < 0 && crs_after_content && scan.line_start >= scan.offset)
            scan.cut_byte = buf[scan.line_start + scan.width - scan.offset];
        if (scan.cut_byte < 0)
            scan.cut_byte = cut_byte(lf);
        assert(scan.cut_byte >= 0);
        add({scan.line, length, 0, finding_kind::cut, (scan.cut_byte & 0xc0) == 0x80});
    }
    if (scan.zero_col > 0)
        add({scan.line, scan.zero_col, 0, finding_kind::zero_byte, false});
    if (scan.lone_crs > 0)
        add({scan.line, scan.lone_cr_col, scan.lone_crs, finding_kind::lone_cr, false});
    if (scan.line == 1)
        scan.first_line_lone_crs = scan.lone_crs;
    scan.lone_crs = scan.lone_cr_col = scan.zero_col = 0;
    scan.cut_byte = -1;
    scan.line_has_more = false;
}

static void count_after_ctrl_z(const unsigned char* p, std::size_t n)
{
    scan.after_ctrl_z += static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n && scan.only_ctrl_z_after; i++)
        scan.only_ctrl_z_after = p[i] == text_ctrl_z;
}

static bool all_ascii(const unsigned char* p, std::size_t n)
{
    // 64 bytes a step, in a block the compiler makes wide.
    unsigned char any[64] = {};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (std::size_t k = 0; k < 64; k++)
            any[k] |= p[i + k];
    unsigned char all = 0;
    for (; i < n; i++)
        all |= p[i];
    for (unsigned char a : any)
        all |= a;
    return (all & 0x80) == 0;
}

// Whether the text is valid UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF. 64 bytes at a time while they are ASCII.
static void check_utf8(const unsigned char* p, std::size_t n)
{
    // Most text is ASCII throughout: one pass, which the compiler makes
    // wide, tells so.
    if (scan.utf8.need == 0 && all_ascii(p, n))
        return;
    utf8_state s = scan.utf8;
    std::size_t i = 0;
    while (i < n && s.valid) {
        if (s.need == 0 && i + 64 <= n) {
            std::uint64_t words[8], any = 0;
            std::memcpy(words, p + i, 64);
            for (std::uint64_t word : words)
                any |= word;
            if ((any & 0x8080808080808080u) == 0) {
                i += 64;
                continue;
            }
        }
        unsigned char c = p[i++];
        if (s.need > 0) {
            s.valid = c >= s.lo && c <= s.hi;
            s.need--;
            s.lo = 0x80;
            s.hi = 0xbf;
        } else if (c < 0x80) {
        } else if (c >= 0xc2 && c <= 0xdf) {
            s.need = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            s.need = 2;
            s.lo = c == 0xe0 ? 0xa0 : 0x80;
            s.hi = c == 0xed ? 0x9f : 0xbf;
        } else if (c >= 0xf0 && c <= 0xf4) {
            s.need = 3;
            s.lo = c == 0xf0 ? 0x90 : 0x80;
            s.hi = c == 0xf4 ? 0x8f : 0xbf;
        } else {
            s.valid = false;
        }
    }
    scan.utf8 = s;
}

// A finding for the report, which writes out what waits when it is full.
static void add(const finding& f)
{
    if (!report_add(f)) {
        report_flush(scan_valid_utf8());
        report_add(f);
    }
}

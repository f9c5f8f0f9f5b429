#include "check_scan.h"

#include "check_report.h"
#include "classify.h"
#include "text_rules.h"

#include <algorithm>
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
// A UTF-8 character is four bytes at most: a cut splits one when up to
// three of its bytes lie before the cut and the rest after.
constexpr int around_max = 6;
static std::uint64_t ctl[scan_block / classify_chunk + 1];
// Not a text rule: a byte like any other for fixrec, and a finding only
// where the run asks for one.
constexpr unsigned char tab = '\t';
static bool find_tabs;
static std::int32_t widths[widths_max];
static int widths_n;
// The least of them, or none: a line no longer needs no look for them.
static std::int64_t widths_least = INT64_MAX;

// The file's state, set in one go when it opens. Offsets count the file's
// bytes as stored, from 0.
struct scan_state {
    std::int32_t width;
    std::size_t fill;         // bytes in buf not yet taken
    std::int64_t offset;      // the file offset of buf[0]
    bool started;             // the file's start has been judged
    bool utf16_only;          // taken as UTF-16, not accepted: nothing more is looked at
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
    std::int64_t tabs;        // tabs that go into its record, where they are looked for
    std::int64_t tab_col;     // the column of the first of them
    bool line_has_more;       // a finding besides a cut: a zero byte, a lone CR or a tab
    // A byte of its content past the first W that is not a space, in the
    // reads before this one: a cut of spaces alone loses nothing, as the
    // record of the line without them is the same.
    bool cut_loses;
    // Then what the cut drops, for its finding: that byte's column, and
    // the content from it on, as much as has come, up to drops_max bytes.
    std::int64_t drops_col;
    unsigned char drops[drops_max];
    int drops_n;
    std::int64_t longest;     // the longest line so far, its CRs gone
    std::int64_t first_line_lone_crs;  // the first line's, once it has ended
    std::int64_t crs_before_read;  // its CRs in the reads before this one
    // The bytes of its content (CRs gone) from the first of those that tell
    // whether a cut splits a UTF-8 character, around_from, on: around_n of
    // them so far, as many as have come, up to around_max.
    unsigned char around[around_max];
    int around_n;
    std::int64_t around_from;  // W - 3, or 0
    // After a Ctrl-Z: the text is over, and what follows is only counted.
    bool text_over;
    std::int64_t ctrl_z_line, ctrl_z_col;
    std::int64_t after_ctrl_z;  // bytes after it
    bool only_ctrl_z_after;     // every one of them another Ctrl-Z
    // For the widths: the line's first zero byte and first tab, their
    // places in its content, or -1; and one past the last byte of its
    // content that is not a space, in the reads before this one, when
    // last_solid_line is the line's number.
    std::int64_t first_zero, first_tab;
    std::int64_t last_solid, last_solid_line;
    width_tally tally;
};
static scan_state scan;

static void take(std::size_t n);
static void judge_start();
static void take_text(std::size_t n);
static bool take_control(std::size_t i, std::size_t n);
static void gather_around(std::int64_t limit);
static void look_past_width(std::int64_t limit);
[[gnu::always_inline]] inline static const unsigned char* cut_drops_in_read(std::int64_t length);
[[gnu::always_inline]] inline static finding cut_in_read(std::int64_t length, const unsigned char* drops);
static const unsigned char* past_spaces(const unsigned char* p, const unsigned char* end);
static bool cut_splits_utf8(std::int64_t length);
[[gnu::always_inline]] inline static bool cut_splits_utf8_in_read(std::int64_t length);
[[gnu::always_inline]] inline static bool splits_utf8(const unsigned char* at, std::int64_t before, std::int64_t after);
static void lone_cr(std::int64_t column);
static void end_unfinished_line(bool at_ctrl_z, std::int64_t end);
static void line_findings(std::int64_t lf);
static void count_after_ctrl_z(const unsigned char* p, std::size_t n);
static void widths_line(std::int64_t lf, std::int64_t length);
static void widths_read_end(std::int64_t end);
static std::int64_t solid_end(std::int64_t limit, std::int64_t content);
static void add(const finding& f);
[[gnu::always_inline]] inline static void add_inlined(const finding& f);

void scan_find_tabs(bool on)
{
    find_tabs = on;
}

void scan_widths(const std::int32_t* list, int n)
{
    assert(n >= 0 && n <= widths_max);
    std::copy(list, list + n, widths);
    widths_n = n;
    widths_least = n > 0 ? *std::min_element(list, list + n) : INT64_MAX;
}

const width_tally& scan_widths_tally()
{
    return scan.tally;
}

void scan_open(std::int32_t width)
{
    assert(width >= 0);
    scan = {};
    scan.first_zero = scan.first_tab = -1;
    scan.tally.zero_at = scan.tally.tab_at = INT64_MAX;
    scan.width = width;
    scan.line = 1;
    scan.around_from = width >= 3 ? width - 3 : 0;
    scan.only_ctrl_z_after = true;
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
    return !scan.utf16_only;
}

void scan_end()
{
    take(scan.fill);
    if (scan.utf16_only)
        return;
    if (scan.text_over) {
        if (!scan.only_ctrl_z_after)
            add({.line = scan.ctrl_z_line, .column = scan.ctrl_z_col, .count = scan.after_ctrl_z,
                 .kind = finding_kind::after_ctrl_z});
    } else if (scan.offset > scan.line_start) {
        // The last line has no LF: what is in it is dropped whole.
        end_unfinished_line(false, scan.offset);
    }
    // A text of one line whose CRs are not CR LFs: its lines end in CR
    // alone. The finding that counts them says so. Its text ends at the
    // file's end or at a Ctrl-Z, which DOS may have padded it with; CRs
    // alone after its LF give no line.
    std::int64_t last_line = scan.text_over ? scan.ctrl_z_col - 1 : scan.offset - scan.line_start;
    bool one_line = scan.line == 1 || (scan.line == 2 && last_line == scan.crs);
    if (one_line && scan.first_line_lone_crs >= 2)
        report_cr_line_ends(1);
    report_longest_line(scan.longest);
}

void scan_stop()
{
    take(scan.fill);
    if (!scan.utf16_only)
        report_longest_line(scan.longest);
}

// Takes buf[0, n) and empties buf.
static void take(std::size_t n)
{
    if (!scan.started && n > 0)
        judge_start();
    if (scan.utf16_only)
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
// looked at, as the file is held back for it. Where that kind is accepted,
// its records are made of the 8-bit text that fixrec reads, so the text
// is read on, as any file's, and what those records lose is told. A UTF-8
// byte order mark goes into the first record.
static void judge_start()
{
    scan.started = true;
    std::size_t n = scan.fill < utf16_sample ? scan.fill : utf16_sample;
    if (n >= 2 && ((buf[0] == 0xff && buf[1] == 0xfe) || (buf[0] == 0xfe && buf[1] == 0xff))) {
        scan.utf16_only = !report_accepts(finding_kind::utf16);
        add({.line = 1, .kind = finding_kind::utf16, .big_endian = buf[0] == 0xfe, .with_mark = true});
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
        scan.utf16_only = !report_accepts(finding_kind::utf16);
        add({.line = 1, .kind = finding_kind::utf16, .big_endian = !odd_zero});
        return;
    }
    if (n >= 3 && buf[0] == 0xef && buf[1] == 0xbb && buf[2] == 0xbf)
        add({.line = 1, .kind = finding_kind::utf8_bom});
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
    // Lines no longer than this need no look: they fit, and the longest
    // line is at least as long. Until the longest reaches the width, a
    // line that is longer than every one before it is looked at too.
    // The widths of --widths are looked for as the width is.
    const std::int64_t look = std::min(width, widths_least);
    std::int64_t watch = std::min(look, scan.longest);
    for (std::size_t w = 0; w < words; w++) {
        for (std::uint64_t m = ctl[w]; m != 0; m &= m - 1) {
            std::size_t i = w * classify_chunk + static_cast<std::size_t>(ctl_zeros(m));
            unsigned char c = buf[i];
            if (c == text_lf) {
                std::int64_t at = scan.offset + static_cast<std::int64_t>(i);
                std::int64_t length = at - scan.line_start - scan.crs;
                if (length > watch || scan.line_has_more) {
                    if (length > scan.longest) {
                        scan.longest = length;
                        watch = std::min(look, length);
                    }
                    if (widths_n > 0)
                        widths_line(at, length);
                    // Most lines that are looked at are only too long: the
                    // line is in this read, and its one CR, if any, ends it.
                    if (!scan.line_has_more && scan.line_start >= scan.offset && scan.crs <= 1) {
                        if (length > width)
                            if (const unsigned char* drops = cut_drops_in_read(length))
                                add_inlined(cut_in_read(length, drops));
                    } else if (length > width || scan.line_has_more) {
                        line_findings(at);
                    }
                }
                scan.line++;
                scan.line_start = at + 1;
                scan.crs = 0;
                scan.around_n = 0;
            } else if (c == text_cr && i + 1 < n && buf[i + 1] == text_lf) {
                scan.crs++;
            } else if (!take_control(i, n)) {
                // A Ctrl-Z: the text ends before it.
                count_after_ctrl_z(buf + i + 1, n - i - 1);
                return;
            }
        }
    }
    // The bytes around where a cut would fall may be in this read, in a
    // line that goes on: they are kept, as the read's bytes are not.
    std::int64_t end = scan.offset + static_cast<std::int64_t>(n);
    std::int64_t content = end - scan.line_start - scan.crs;
    if (scan.around_n < around_max && content > scan.around_from + scan.around_n)
        gather_around(end);
    // And whether what lies past the width is only spaces, and what a cut
    // drops, as the read's bytes are gone by the line's end.
    if (scan.drops_n < drops_max && content > width)
        look_past_width(end);
    if (widths_n > 0 && content > widths_least)
        widths_read_end(end);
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
        if (widths_n > 0 && scan.first_zero < 0) {
            scan.first_zero = column - 1 - scan.crs;
            scan.line_has_more = true;
        }
        break;
    case tab:
        // One that goes into the record: within the width, and before a
        // zero byte, which ends the record's text.
        if (find_tabs && scan.zero_col == 0 && column - 1 - scan.crs < scan.width) {
            if (scan.tabs++ == 0)
                scan.tab_col = column;
            scan.line_has_more = true;
        }
        if (widths_n > 0 && find_tabs && scan.first_tab < 0) {
            scan.first_tab = column - 1 - scan.crs;
            scan.line_has_more = true;
        }
        break;
    case text_ctrl_z:
        scan.text_over = true;
        scan.ctrl_z_line = scan.line;
        scan.ctrl_z_col = column;
        if (at > scan.line_start)
            end_unfinished_line(true, at);
        return false;
    default:
        break;  // another control byte: a byte like any other
    }
    return true;
}

// Where this read's part of the line starts in buf, and, in *content, how
// many bytes of the line's content (CRs gone) lie before it: the line's
// CRs before this read all do.
static const unsigned char* this_read_of_line(std::int64_t* content)
{
    std::int64_t from = scan.line_start > scan.offset ? scan.line_start : scan.offset;
    std::int64_t crs_before = scan.line_start >= scan.offset ? 0 : scan.crs_before_read;
    *content = from - scan.line_start - crs_before;
    return buf + (from - scan.offset);
}

// Keeps the bytes of the line's content (CRs gone) from around_from +
// around_n on, up to around_max of them in all, from this read's part of
// the line up to offset limit. Those of earlier reads were kept then.
static void gather_around(std::int64_t limit)
{
    std::int64_t content;
    const unsigned char* p = this_read_of_line(&content);
    const unsigned char* end = buf + (limit - scan.offset);
    while (p < end && scan.around_n < around_max) {
        const void* cr = std::memchr(p, text_cr, static_cast<std::size_t>(end - p));
        const unsigned char* run_end = cr ? static_cast<const unsigned char*>(cr) : end;
        // Every byte of the content before the next one wanted has been kept.
        std::int64_t want = scan.around_from + scan.around_n;
        assert(want >= content);
        if (content + (run_end - p) > want)
            for (const unsigned char* q = p + (want - content); q < run_end && scan.around_n < around_max; q++)
                scan.around[scan.around_n++] = *q;
        content += run_end - p;
        p = run_end + 1;
    }
}

// Whether a byte of the line's content past the first W is not a space,
// from this read's part of the line up to offset limit, less its CRs:
// the bytes of earlier reads were looked at then; and, from the first
// such byte on, the bytes that a cut drops, up to drops_max of them. Each
// byte is looked at once at most, so that a line of gigabytes of spaces
// is read once.
[[gnu::noinline]] static void look_past_width(std::int64_t limit)
{
    std::int64_t content;
    const unsigned char* p = this_read_of_line(&content);
    const unsigned char* end = buf + (limit - scan.offset);
    while (p < end && scan.drops_n < drops_max) {
        const void* cr = std::memchr(p, text_cr, static_cast<std::size_t>(end - p));
        const unsigned char* run_end = cr ? static_cast<const unsigned char*>(cr) : end;
        std::int64_t run = run_end - p;
        // The run's bytes past the width; no more than it holds.
        if (content + run > scan.width) {
            const unsigned char* q = p + (scan.width > content ? scan.width - content : 0);
            if (!scan.cut_loses && (q = past_spaces(q, run_end)) < run_end) {
                scan.cut_loses = true;
                scan.drops_col = scan.offset + (q - buf) - scan.line_start + 1;
            }
            if (scan.cut_loses) {
                int k = static_cast<int>(std::min<std::int64_t>(run_end - q, drops_max - scan.drops_n));
                std::memcpy(scan.drops + scan.drops_n, q, static_cast<std::size_t>(k));
                scan.drops_n += k;
            }
        }
        content += run;
        p = run_end + 1;
    }
}

// The same for a line whose content lies whole in this read, from
// line_start on, its one CR, if any, after it: the first byte past the
// width that is not a space, or null when there is none. Most cuts have
// one just past the width.
[[gnu::always_inline]] inline static const unsigned char* cut_drops_in_read(std::int64_t length)
{
    const unsigned char* cut = buf + (scan.line_start + scan.width - scan.offset);
    if (cut[0] != ' ')
        return cut;
    const unsigned char* end = cut + (length - scan.width);
    const unsigned char* q = past_spaces(cut + 1, end);
    return q < end ? q : nullptr;
}

// The cut of such a line, which drops its content from drops on. The
// bytes quoted are copied drops_max at a time, those past the line's end
// too, which lie in buf or its padding.
[[gnu::always_inline]] inline static finding cut_in_read(std::int64_t length, const unsigned char* drops)
{
    const unsigned char* content = buf + (scan.line_start - scan.offset);
    std::int64_t at = drops - content;
    finding f{.line = scan.line, .length = length, .column = at + 1, .kind = finding_kind::cut,
              .in_utf8_char = cut_splits_utf8_in_read(length)};
    f.drops_n = static_cast<std::uint8_t>(std::min<std::int64_t>(length - at, drops_max));
    std::memcpy(f.drops, drops, drops_max);
    return f;
}

// The first byte from p on that is not a space, or end. Eight at a time:
// a line of 1 GiB of spaces past the width takes less than half the time
// that a byte at a time took (wall time, W=80, the file on /dev/shm).
[[gnu::noinline]] static const unsigned char* past_spaces(const unsigned char* p, const unsigned char* end)
{
    constexpr std::uint64_t eight_spaces = 0x2020202020202020;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w != eight_spaces)
            break;
    }
    while (p < end && *p == ' ')
        p++;
    return p;
}

// Whether the cut of the line of that length, its bytes around the cut
// kept, splits a UTF-8 character.
static bool cut_splits_utf8([[maybe_unused]] std::int64_t length)
{
    std::int64_t before = scan.width - scan.around_from;
    assert(scan.around_n == std::min<std::int64_t>(length - scan.around_from, around_max));
    return splits_utf8(scan.around + before, before, scan.around_n - before);
}

// The same for a line whose content lies whole in this read, from
// line_start on, its one CR, if any, after it.
[[gnu::always_inline]] inline static bool cut_splits_utf8_in_read(std::int64_t length)
{
    const unsigned char* cut = buf + (scan.line_start + scan.width - scan.offset);
    return splits_utf8(cut, scan.width - scan.around_from, std::min<std::int64_t>(length - scan.width, 3));
}

// Whether the cut just before at splits a well-formed UTF-8 character: its
// lead byte among the `before` bytes before the cut (3 at most), and all of
// its continuation bytes within the `after` bytes from at on, the first of
// them in its lead's range (no overlong form, surrogate or code point past
// U+10FFFF). Only these bytes tell, whatever the rest of the file holds.
[[gnu::always_inline]] inline static bool splits_utf8(const unsigned char* at, std::int64_t before, std::int64_t after)
{
    // Most cuts fall on ASCII: one test.
    if ((at[0] & 0xc0) != 0x80)
        return false;
    std::int64_t back = 1;
    while (back <= before && (at[-back] & 0xc0) == 0x80)
        back++;
    if (back > before)
        return false;
    unsigned char lead = at[-back];
    int size = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (size <= back || size - back > after)
        return false;
    const unsigned char* rest = at - back + 1;
    unsigned char lo = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    unsigned char hi = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (rest[0] < lo || rest[0] > hi)
        return false;
    for (int k = 1; k < size - 1; k++)
        if ((rest[k] & 0xc0) != 0x80)
            return false;
    return true;
}

// A last line without its LF, before the end or a Ctrl-Z, gives no
// record: that is its finding. Its CRs are told besides when they are not
// CR LFs: a file whose lines end in CR alone is one such line, and one
// finding says so. A line of CRs alone loses nothing, as every CR is
// removed: it is no finding.
static void end_unfinished_line(bool at_ctrl_z, std::int64_t end)
{
    std::int64_t length = end - scan.line_start - scan.crs;
    scan.longest = std::max(scan.longest, length);
    std::int64_t cr_last_col = scan.cr_last_col;
    scan.cr_last_col = 0;
    if (length == 0)
        return;
    if (cr_last_col > 0)
        lone_cr(cr_last_col);
    if (scan.lone_crs > 0)
        add({.line = scan.line, .column = scan.lone_cr_col, .count = scan.lone_crs, .kind = finding_kind::lone_cr});
    if (scan.line == 1)
        scan.first_line_lone_crs = scan.lone_crs;
    add({.line = scan.line, .kind = finding_kind::unfinished, .at_ctrl_z = at_ctrl_z});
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
        // Most lines hold no CR but that of their CR LF, after their
        // content: then the bytes past the cut are at hand in this read.
        bool crs_after_content = scan.crs == 0 || (scan.crs == 1 && lf > scan.offset && buf[lf - 1 - scan.offset] == text_cr);
        bool in_read = crs_after_content && scan.line_start >= scan.offset;
        if (in_read) {
            if (const unsigned char* drops = cut_drops_in_read(length))
                add(cut_in_read(length, drops));
        } else {
            if (scan.drops_n < drops_max)
                look_past_width(lf);
            if (scan.cut_loses) {
                gather_around(lf);
                finding f{.line = scan.line, .length = length, .column = scan.drops_col, .kind = finding_kind::cut,
                          .in_utf8_char = cut_splits_utf8(length)};
                f.drops_n = static_cast<std::uint8_t>(scan.drops_n);
                std::memcpy(f.drops, scan.drops, static_cast<std::size_t>(scan.drops_n));
                add(f);
            }
        }
    }
    if (scan.zero_col > 0)
        add({.line = scan.line, .column = scan.zero_col, .kind = finding_kind::zero_byte});
    if (scan.lone_crs > 0)
        add({.line = scan.line, .column = scan.lone_cr_col, .count = scan.lone_crs, .kind = finding_kind::lone_cr});
    if (scan.tabs > 0)
        add({.line = scan.line, .column = scan.tab_col, .count = scan.tabs, .kind = finding_kind::tab});
    if (scan.line == 1)
        scan.first_line_lone_crs = scan.lone_crs;
    scan.lone_crs = scan.lone_cr_col = scan.zero_col = scan.tabs = scan.tab_col = 0;
    scan.line_has_more = scan.cut_loses = false;
    scan.drops_n = 0;
}

// The LF at offset lf ends a line of that length, which may be cut at a
// width of --widths, or holds a zero byte or a tab: it is tallied.
[[gnu::noinline]] static void widths_line(std::int64_t lf, std::int64_t length)
{
    // A cut at a width loses something when a byte past it is not a space.
    std::int64_t solid = solid_end(lf, length);
    if (solid < 0)
        solid = scan.last_solid_line == scan.line ? scan.last_solid : 0;
    for (int i = 0; i < widths_n; i++)
        scan.tally.lines_cut[i] += solid > widths[i];
    if (scan.first_zero >= 0)
        scan.tally.zero_at = std::min(scan.tally.zero_at, scan.first_zero);
    if (scan.first_tab >= 0 && (scan.first_zero < 0 || scan.first_tab < scan.first_zero))
        scan.tally.tab_at = std::min(scan.tally.tab_at, scan.first_tab);
    scan.first_zero = scan.first_tab = -1;
}

// The line that goes on past this read, long enough to be cut at a width
// of --widths: where its content's last byte that is not a space ends, so
// far, as the read's bytes are gone by its end.
[[gnu::noinline]] static void widths_read_end(std::int64_t end)
{
    std::int64_t solid = solid_end(end, end - scan.line_start - scan.crs);
    if (solid >= 0) {
        scan.last_solid = solid;
        scan.last_solid_line = scan.line;
    }
}

// One past the place of the last byte that is not a space or a CR in the
// line's part in this read, up to offset limit, where the line's content
// so far is content bytes long; -1 when there is none. Each byte is
// looked at once at most: the line's part in a read is looked at at the
// read's end or at the line's, not both.
static std::int64_t solid_end(std::int64_t limit, std::int64_t content)
{
    std::int64_t from = scan.line_start > scan.offset ? scan.line_start : scan.offset;
    for (const unsigned char* p = buf + (limit - scan.offset); p > buf + (from - scan.offset);) {
        unsigned char c = *--p;
        if (c == text_cr)
            continue;
        if (c != ' ')
            return content;
        content--;
    }
    return -1;
}

static void count_after_ctrl_z(const unsigned char* p, std::size_t n)
{
    scan.after_ctrl_z += static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n && scan.only_ctrl_z_after; i++)
        scan.only_ctrl_z_after = p[i] == text_ctrl_z;
}

// A finding for the report, which writes out what waits when it is full.
static void add(const finding& f)
{
    add_inlined(f);
}

// The same, inlined where the cuts of a long run of findings are added:
// called, it cost 4.4% more instructions (callgrind, W=80,
// bench/corpus.py mixed).
[[gnu::always_inline]] inline static void add_inlined(const finding& f)
{
    if (!report_add(f)) {
        report_flush();
        report_add(f);
    }
}

// The text-mode input stream: standard input read in requests of 512
// bytes, every CR removed, a Ctrl-Z the end of the text for good. It owns
// its reads and hands the text over one answer at a time: a whole line, a
// piece of a line too long to be held whole, the last piece of such a line,
// or the end.
#pragma once

#include "classify.h"
#include "read_past.h"
#include "text_rules.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

constexpr int in_block = 512;
// An unfinished line of up to this many bytes is held back for the next
// read, so that it comes whole; a longer one is handed over in pieces.
constexpr int in_whole_max = 512;

enum class in_kind : std::uint8_t {
    line,        // a whole line
    piece,       // a piece of a line too long to be held whole; more follows
    last_piece,  // the last piece of such a line: its LF came after it
    end,         // no more text: the input ended, a Ctrl-Z ended it, a read failed, or before_read said so
};
// The filter's before_read, out_send_blocks(), says so once a write has
// failed; out_close() then gives the run its status, as in_failed() is
// false.

// One answer: for all but the end, bytes of the text with their CRs
// dropped and without the LF that ends a line. Valid until the next take.
// Sixteen bytes, so that the 64-bit Unix calling conventions pass and
// return it in registers.
struct in_text {
    const unsigned char* p;
    std::int32_t n;
    in_kind kind;
    bool has_zero;  // a zero byte is among the n bytes
};
static_assert(sizeof(in_text) <= 16);

// Sets the stream up afresh; reads nothing. before_read, when given, is
// called before each read; when it returns false, the text ends there,
// with nothing more read.
void in_open(bool (*before_read)() = nullptr);

// The next answer, reading as it needs to.
inline in_text in_take();

// True once a read has failed: the end that in_take() gave was that.
bool in_failed();

// No more of the line being handed over in pieces is wanted (its record is
// full, or a zero byte has ended its content). The rest of it is skipped,
// read but not handed over: the next answer is its last piece, with no
// bytes, or the end. The reads stay as they were; a read with no control
// byte is dropped whole, after a quick look.
void in_skip_line();

// Taking lines is the program's hot path, so it is inline, as getc is in
// C's stdio; what follows is the stream's own business.
namespace in_detail {
// Reads go in one after the other until the buffer is full; only then is
// the unfinished end moved back, to end at offset in_whole_max. So most
// reads move no text, and with a vector classifier only their own bytes
// are classified afresh (with the plain one, only what the slow way looks
// at: stream::unmarked).
// With 32 blocks rather than 4, the moves, whose lengths vary and make the
// C library's memmove branch, are rare: a third fewer mispredictions a
// line (cachegrind, W=80, bench/corpus.py mixed).
constexpr int buf_size = 32 * in_block;
static_assert(buf_size >= in_whole_max + in_block);
// How many words of bits near_ctl(), the 32-bit vector build's line
// finder, looks at: the line end of any line of up to 129 bytes is found
// in one go, wherever the line starts. Two words would send the mixed corpus's lines
// of over 65 bytes the slow way now and then; a fourth costs some six
// instructions a line (callgrind, bench/corpus.py mixed).
constexpr int ctl_window = 3;
// Whether lines are found by next_word_after (find_ctl()), not by
// near_ctl()'s window: on 64-bit processors with a vector classifier. On a
// 32-bit one, where 64-bit masks take pairs of instructions, near_ctl()
// stays; the plain classifier scans the bytes instead (scan_ctl()).
constexpr bool ctl_has_next = !classify_is_plain && sizeof(ctl_word) == sizeof(std::uint64_t);

struct stream {
    // The text read and not yet taken is text[pos, end). The bytes before
    // pos may have been moved about as CRs were dropped, so ctl is valid
    // only for [pos, end], and with the plain classifier only once made
    // (unmarked): each control byte there (below 32: LF, CR, zero,
    // Ctrl-Z, tab...) has its bit set, and so has end, so that a line's
    // end and what needs a second look are found without reading the
    // other bytes. The byte at end is a zero, set wherever end is set:
    // never an LF, so that a CR just before it is not taken for a CR LF,
    // and the end of a scan for a control byte (scan_ctl()). read_past
    // bytes past the text can be read and are never used.
    alignas(64) unsigned char text[buf_size + read_past];
    // ctl_window - 1 words more than end's last word, read by near_ctl()
    // and never used.
    std::uint64_t ctl[buf_size / classify_chunk + ctl_window];
    // Where ctl_has_next: for each word of ctl before end's, from pos's on,
    // the index of the first word after it with a bit set, which end's
    // word always has; so that a line's end is found in two steps however
    // far it lies (find_ctl()).
    std::uint32_t next_word_after[buf_size / classify_chunk + 1];
    std::int32_t pos, end;
    // With the plain classifier, the bits from here, or from pos if it
    // is later, up to end are not made yet: mark_pending() makes them for
    // the slow way, the only one that looks at them then. The text from
    // pos on never changes once read, so the bits made before stay valid.
    // all_marked when none are wanted, and always with a vector
    // classifier, which makes them as each block is read.
    std::int32_t unmarked;
    bool mid_line;     // text[pos, end) goes on with a line already handed over in pieces
    bool skipping;     // and the rest of that line is not wanted
    bool reads_over;   // no more reads: one found the end or failed, or a Ctrl-Z ended the text
    bool read_failed;  // a read failed
    bool (*before_read)();
};
extern stream in;
constexpr std::int32_t all_marked = buf_size + 1;

// The first control byte at or after from, which must be within [pos, end].
// The bit of end itself is always set, so that the search needs no other
// bound.
inline std::int32_t next_ctl(std::int32_t from)
{
    assert(in.pos <= from && from <= in.end);
    assert(!classify_is_plain || in.unmarked == all_marked);
    auto w = static_cast<std::uint32_t>(from) / classify_chunk;
    std::uint64_t m = in.ctl[w] & (~std::uint64_t{0} << (static_cast<std::uint32_t>(from) % classify_chunk));
    while (m == 0)
        m = in.ctl[++w];
    return static_cast<std::int32_t>(w * classify_chunk) + ctl_zeros(m);
}

// The first control byte at or after from (within [pos, end]) when it lies
// in from's word of bits or the ctl_window - 1 words after it; a byte that
// is not one when none is there. The same as next_ctl() with no loop: the
// first word with a bit set is chosen by conditional moves, so that the
// length of a line is never a branch to foresee. Bits past end's word are
// stale, but never chosen: end's own bit comes first.
inline std::int32_t near_ctl(std::int32_t from)
{
    assert(in.pos <= from && from <= in.end);
    auto w = static_cast<std::uint32_t>(from) / classify_chunk;
    const std::uint64_t* m = in.ctl + w;
    std::uint64_t word = m[0] & (~std::uint64_t{0} << (static_cast<std::uint32_t>(from) % classify_chunk));
    constexpr std::int32_t bits = classify_chunk;
    std::int32_t at = static_cast<std::int32_t>(w * classify_chunk);
    static_assert(ctl_window == 3);
    // The window's last byte stands in for a control byte, so that a word
    // is always found: the line goes the slow way, as that byte is not one.
    std::uint64_t last = m[2] | std::uint64_t{1} << (bits - 1);
    // Masks, not branches or ?:, which the compiler would turn into
    // branches: all ones while no word so far has a bit set.
    std::uint64_t none = std::uint64_t{0} - (word == 0);
    at += static_cast<std::int32_t>(bits & none);
    word |= m[1] & none;
    none = std::uint64_t{0} - (word == 0);
    at += static_cast<std::int32_t>(bits & none);
    word |= last & none;
    return at + ctl_zeros_of_some(word);
}

// *word and *at become later_word and later_at when *word is 0, by
// conditional moves: the compiler makes a branch of any other way of
// writing it but masks, and a branch on whether a line ends in the word it
// starts in is one that the lengths of lines make mispredict. On x86-64
// cmovz, on ARM64 csel: three instructions where the masks took eight
// (objdump of fixrec, x86-64).
[[gnu::always_inline]] inline void take_later_if_none(std::uint64_t* word, std::uint32_t* at,
                                                      std::uint64_t later_word, std::uint32_t later_at)
{
#if defined(__x86_64__)
    asm("test %0, %0\n\tcmovz %2, %0\n\tcmovz %3, %1" : "+&r"(*word), "+&r"(*at) : "rm"(later_word), "rm"(later_at) : "cc");
#elif defined(__aarch64__)
    asm("cmp %0, #0\n\tcsel %0, %2, %0, eq\n\tcsel %w1, %w3, %w1, eq"
        : "+&r"(*word), "+&r"(*at)
        : "r"(later_word), "r"(later_at)
        : "cc");
#else
    std::uint64_t none = std::uint64_t{0} - (*word == 0);
    *at ^= (*at ^ later_at) & static_cast<std::uint32_t>(none);
    *word |= later_word & none;
#endif
}

// The first control byte at or after from (within [pos, end]): in from's
// word, or else in the word next_word_after names, chosen with no branch.
// However long the line, no window of words and no stand-in: 4% fewer
// instructions a byte than near_ctl()'s window of three words (callgrind,
// W=80, bench/corpus.py source).
inline std::uint32_t find_ctl(std::uint32_t from)
{
    assert(static_cast<std::uint32_t>(in.pos) <= from && from <= static_cast<std::uint32_t>(in.end));
    std::uint32_t k = from / classify_chunk;
    // From's own bit in bit 0, so that from is where the count starts.
    std::uint64_t word = in.ctl[k] >> (from % classify_chunk);
    std::uint32_t later = in.next_word_after[k], at = from;
    take_later_if_none(&word, &at, in.ctl[later], later * classify_chunk);
    return at + static_cast<std::uint32_t>(ctl_zeros_of_some(word));
}

// The first control byte at or after from (within [pos, end]), found from
// the bytes themselves, a word at a time, for a build with the plain
// classifier, whose bits cost more to make than looking at a line's bytes
// once: the byte at end is a zero, so no other bound is needed, and
// read_past bytes past it can be read. A fifth fewer instructions than
// making every block's bits with the plain kernel, though mispredictions
// rise, as where the loop stops is not foreseen (callgrind and
// cachegrind, W=80, bench/corpus.py mixed, x86-64).
inline std::int32_t scan_ctl(std::int32_t from)
{
    assert(in.pos <= from && from <= in.end);
    for (std::int32_t at = from;; at += sizeof(ctl_word)) {
        ctl_word x;
        std::memcpy(&x, in.text + at, sizeof x);
        if (ctl_word below = ctl_flags(x))
            return at + (std::endian::native == std::endian::little ? std::countr_zero(below) : std::countl_zero(below)) / 8;
    }
}

// What take_line_at() and take_fast_line() found.
enum class found : std::uint8_t {
    line,        // the next line, whole, now taken
    unfinished,  // no control byte from pos to end: the line goes on past the text at hand
    other,       // anything else, for the slow way
};

// The first control byte at or after from + skip (within [pos, end]), by
// the build's way of finding lines; skip is 0 or 1.
inline std::uint32_t line_ctl(std::uint32_t from, std::uint32_t skip)
{
    if constexpr (classify_is_plain)
        return static_cast<std::uint32_t>(scan_ctl(static_cast<std::int32_t>(from + skip)));
    else if constexpr (ctl_has_next)
        return find_ctl(from + skip);
    else
        // On a 32-bit processor, where a 64-bit mask takes pairs of
        // instructions, moving from on is cheaper than masking: 3% fewer
        // instructions (callgrind, W=80, bench/corpus.py mixed, the 32-bit
        // x86 build with SSE2). Written as a choice, the compiler tests the
        // table's byte in place and frees a register.
        return static_cast<std::uint32_t>(near_ctl(static_cast<std::int32_t>(skip ? from + 1 : from)));
}

// The place of lines taken in a row: from, where the next starts, and
// end, the stream's, held by the caller in registers.
struct place {
    std::uint32_t from, end;
    std::uint32_t stop;  // where the search stopped, when no line was found
};

// The next line from at->from, when it is at hand whole and holds no
// control byte but the LF that ends it, or the CR LF: most lines do.
// Taken, it is in *line and at->from moves past its end. Whether it ends
// in LF or CR LF, which a file may mix line by line, is worked out, not
// branched on: one branch says whether a line was found, and only then is
// the end of the text at hand told from the rest (a tab within the line,
// a CR alone...). A branch of its own for the end, before the line's,
// took 2.5% more instructions a byte (callgrind, W=80, bench/corpus.py
// cobol). Unsigned, so that the offsets need no widening to index the
// text.
[[gnu::always_inline]] inline found take_line_at(place* at, in_text* line)
{
    std::uint32_t from = at->from;
    // A control byte that no rule acts on, such as a tab, is text. One
    // that starts the line, as a tab that indents it, is stepped over
    // before the search, with no branch: a line then costs what it does
    // without the tab, where stepping over it after the search took 28%
    // more instructions (callgrind, W=80, bench/corpus.py tabbed).
    std::uint32_t c = line_ctl(from, text_passes_ctl[in.text[from]]);
    // After a CR LF's CR, the LF is the byte looked at; after anything
    // else, the byte itself: one test for "LF or CR LF".
    std::uint16_t two;
    std::memcpy(&two, in.text + c, 2);
    std::uint32_t crlf = two == text_crlf16;
    if (in.text[c + crlf] != text_lf) {
        at->stop = c;
        return c >= at->end ? found::unfinished : found::other;
    }
    *line = {in.text + from, static_cast<std::int32_t>(c - from), in_kind::line, false};
    at->from = c + 1 + crlf;
    return found::line;
}

// The fast way from pos: a line as take_line_at() takes it, or one with
// tabs and other control bytes that no rule acts on within it, which the
// search steps over.
inline found take_fast_line(in_text* line)
{
    std::int32_t from = in.pos;
    auto c = static_cast<std::int32_t>(line_ctl(static_cast<std::uint32_t>(from), text_passes_ctl[in.text[from]]));
    for (;;) {
        // A piece takes all the text at hand, so the rest of its line is
        // never found here: it is read first, by the slow way.
        assert(!in.mid_line || c == in.end);
        assert(in.text[in.end] == 0);
        std::uint16_t two;
        std::memcpy(&two, in.text + c, 2);
        bool crlf = two == text_crlf16;
        if (c >= in.end)
            return found::unfinished;
        if (in.text[c + crlf] == text_lf) {
            *line = {in.text + from, c - from, in_kind::line, false};
            in.pos = c + 1 + crlf;
            return found::line;
        }
        if (!text_passes_ctl[in.text[c]])
            return found::other;
        c = static_cast<std::int32_t>(line_ctl(static_cast<std::uint32_t>(c) + 1, 0));
    }
}

// For a line that take_fast_line() found unfinished: reads the next block
// when the line can still come whole that way. False when the slow way
// must take it: the line is already in pieces or too long to wait for, or
// no more is read.
bool read_for_line();

// Every other answer: reads, CRs within a line, zero bytes, Ctrl-Z, pieces
// and the end. Returned, not written through a pointer, so that the
// caller's answer can stay in registers.
in_text take_slow();
}  // namespace in_detail

// A line cut by the end of a read is read for and looked at again, here
// as by in_lines_read() below, by the same code as every other line: a
// sixth fewer mispredictions a line than by way of take_slow(), and fewer
// instructions (cachegrind and callgrind, W=80, bench/corpus.py mixed).
inline in_text in_take()
{
    using namespace in_detail;
    for (;;) {
        in_text line;
        found what = take_fast_line(&line);
        if (what == found::line)
            return line;
        if (what == found::other || !read_for_line())
            return take_slow();
    }
}

// Lines taken in a row, the way most are: the caller holds the place in
// the text in a local from in_lines_from(), so that the stream's state is
// not loaded and stored again for each line, as a record's stores, which
// the compiler cannot tell from the stream's, would make it. in_line()
// takes the next line that is whole and of the usual kind. Where the text
// at hand ends first, in_lines_read() reads on when the line can still
// come whole that way, without leaving the loop, where leaving it for
// in_take() at each read took 1.6% more instructions a byte (callgrind,
// W=80, bench/corpus.py source); otherwise, or for a line of another
// kind, in_take_after() gives the place back and takes what comes next.
using in_place = in_detail::place;
using in_found = in_detail::found;

inline in_place in_lines_from()
{
    using namespace in_detail;
    return {static_cast<std::uint32_t>(in.pos), static_cast<std::uint32_t>(in.end), 0};
}

[[gnu::always_inline]] inline in_found in_line(in_place* at, in_text* line)
{
    return in_detail::take_line_at(at, line);
}


// After in_line() found the text at hand unfinished: reads the next block
// when the line can still come whole that way, and gives the place after
// it. False when it reads nothing.
inline bool in_lines_read(in_place* at)
{
    using namespace in_detail;
    in.pos = static_cast<std::int32_t>(at->from);
    if (!read_for_line())
        return false;
    *at = in_lines_from();
    return true;
}

// After in_line() found what, and in_lines_read() read nothing: gives the
// place back and takes the next answer as in_take() would, without looking
// again for what in_line() found: the slow way at once, unless the search
// stopped at a control byte that no rule acts on, which in_take() steps
// over. Looking again took 6.4% more instructions a byte on 3,000-byte
// lines (callgrind, W=80, bench/corpus.py lines3000, the 32-bit x86 build
// with SSE2).
inline in_text in_take_after(in_place at, in_found what)
{
    using namespace in_detail;
    in.pos = static_cast<std::int32_t>(at.from);
    if (what == found::unfinished || !text_passes_ctl[in.text[at.stop]])
        return take_slow();
    return in_take();
}

// After a piece: the next answer, more of its line or the end. A piece
// takes all the text at hand, so this goes the slow way at once, which
// reads, where in_take() and in_line() would first look at the nothing
// left.
inline in_text in_take_more()
{
    using namespace in_detail;
    assert(in.mid_line && in.pos == in.end);
    return take_slow();
}

// Whether the filter takes a long line's pieces one after another by
// in_take_more(), not going back to in_line() after each: where lines are
// found by near_ctl()'s window or by scan_ctl(), whose look at the nothing
// left costs most: on 3,000-byte lines at W=80, 5.5% fewer instructions a
// byte with the 32-bit x86 build with SSE2 (callgrind, bench/corpus.py
// lines3000). Not with find_ctl(), where the second loop took registers
// from the first: 1.7% more on mixed lines at W=80 (x86-64).
constexpr bool in_pieces_in_a_row = !in_detail::ctl_has_next;

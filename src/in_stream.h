// The text-mode input stream: standard input read in requests of 512
// bytes, every CR removed, a Ctrl-Z the end of the text for good. It hands
// the text over a line at a time, or in pieces when a line is too long to
// be held whole.
#pragma once

#include "classify.h"

#include <bit>
#include <cstdint>
#include <cstring>

constexpr int in_block = 512;
// How many bytes of an unfinished line are held for the next read, so
// that the line comes out whole; a longer one comes in pieces.
constexpr int in_carry = 512;
// Bytes past the text that may be read, never used: a record is made by
// whole moves that may read past its line.
constexpr int in_slack = 256;

// Some bytes of the text, their CRs dropped and without the LF that ends
// a line: valid until the next take.
struct in_text {
    const unsigned char* p;
    std::int32_t n;
    bool zero;  // a zero byte stands among them
};

// Sets the stream up afresh; reads nothing.
void in_open();

// Takes the next line when the text at hand holds it whole. False when
// none is whole: in_more() then says what comes next.
inline bool in_line(in_text* line);

enum class in_next { again, piece, end };
// Answers in_line's false: reads more text (again); or, when the text at
// hand is too long to be a whole line or no more will come, hands it over
// as a piece of a line (piece); or says the text has ended (end), also
// after a read error.
in_next in_more(in_text* piece);

// True once a read has failed.
bool in_failed();

// Taking lines is the program's hot path, so it is inline, as getc is in
// C's stdio; what follows is the stream's own business.
namespace in_detail {
// Reads go in one after the other until the room is used up; only then is
// the unfinished end moved back to the start. So most reads move no text,
// and only their own bytes are looked at afresh.
constexpr int room = 4 * in_block;
static_assert(room >= in_carry + in_block);

struct stream {
    // The text read and not yet handed over is text[at, end). Each control
    // byte of text[0, end) (below 32: LF, CR, zero, Ctrl-Z, tab...) has its
    // bit in ctl, and so has end, so that a line's end and what needs a
    // second look are found without reading the other bytes.
    alignas(64) unsigned char text[room + in_slack];
    std::uint64_t ctl[room / classify_chunk + 1];
    std::int32_t at, end;
    std::int32_t rest_of;  // where the text goes on with a line already handed over in pieces, or -1
    bool failed;
    bool ended;  // a Ctrl-Z was met: the handle is not read again, so what follows stays unread
    bool over;   // a refill found no more text: neither a console nor a failed handle is read again
};
extern stream in;

// The first control byte at or after from (from <= end). The bit of end
// itself is always set, so that the search needs no other bound.
inline std::int32_t next_ctl(std::int32_t from)
{
    auto w = static_cast<std::uint32_t>(from) / classify_chunk;
    std::uint64_t m = in.ctl[w] & (~std::uint64_t{0} << (static_cast<std::uint32_t>(from) % classify_chunk));
    while (m == 0)
        m = in.ctl[++w];
    return static_cast<std::int32_t>(w * classify_chunk + static_cast<std::uint32_t>(std::countr_zero(m)));
}

// The line, or none (p null). Returned, not written through a pointer, so
// that the caller's line can stay in registers.
in_text line_slow();
}  // namespace in_detail

inline bool in_line(in_text* line)
{
    using namespace in_detail;
    std::int32_t from = in.at;
    std::int32_t c = next_ctl(from);
    if (c == in.end)
        return false;
    // Most lines hold no control byte but the LF that ends them, or the CR
    // LF; anything else takes the slow way. (A file's lines mostly end the
    // same way, so these branches go as foreseen; the byte at end is never
    // an LF, so a CR last in the text at hand is not taken for a CR LF.)
    std::int32_t lf = c;
    if (in.text[c] != '\n') {
        if (in.text[c] != '\r' || in.text[c + 1] != '\n') {
            *line = line_slow();
            return line->p != nullptr;
        }
        lf = c + 1;
    }
    line->p = in.text + from;
    line->n = c - from;
    line->zero = false;
    in.at = lf + 1;
    return true;
}

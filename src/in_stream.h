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
    end,         // no more text: the input ended, a Ctrl-Z ended it, or a read failed
};

// One answer: for all but the end, bytes of the text with their CRs
// dropped and without the LF that ends a line. Valid until the next take.
// Sixteen bytes, so that it is passed and returned in registers.
struct in_text {
    const unsigned char* p;
    std::int32_t n;
    in_kind kind;
    bool has_zero;  // a zero byte is among the n bytes
};
static_assert(sizeof(in_text) <= 16);

// Sets the stream up afresh; reads nothing.
void in_open();

// The next answer, reading as it needs to.
inline in_text in_take();

// True once a read has failed: the end that in_take() gave was that.
bool in_failed();

// Taking lines is the program's hot path, so it is inline, as getc is in
// C's stdio; what follows is the stream's own business.
namespace in_detail {
// Reads go in one after the other until the buffer is full; only then is
// the unfinished end moved back, to end at offset in_whole_max. So most
// reads move no text, and only their own bytes are classified afresh.
constexpr int buf_size = 4 * in_block;
static_assert(buf_size >= in_whole_max + in_block);

struct stream {
    // The text read and not yet taken is text[pos, end). The bytes before
    // pos may have been moved about as CRs were dropped, so ctl is valid
    // only for [pos, end]: each control byte there (below 32: LF, CR,
    // zero, Ctrl-Z, tab...) has its bit set, and so has end, so that a
    // line's end and what needs a second look are found without reading
    // the other bytes. The byte at end is a zero, set wherever end is set:
    // never an LF, so that a CR just before it is not taken for a CR LF.
    // read_past bytes past the text can be read and are never used.
    alignas(64) unsigned char text[buf_size + read_past];
    std::uint64_t ctl[buf_size / classify_chunk + 1];
    std::int32_t pos, end;
    bool mid_line;     // text[pos, end) goes on with a line already handed over in pieces
    bool reads_over;   // no more reads: one found the end or failed, or a Ctrl-Z ended the text
    bool read_failed;  // a read failed
};
extern stream in;

// The first control byte at or after from, which must be within [pos, end].
// The bit of end itself is always set, so that the search needs no other
// bound.
inline std::int32_t next_ctl(std::int32_t from)
{
    assert(in.pos <= from && from <= in.end);
    auto w = static_cast<std::uint32_t>(from) / classify_chunk;
    std::uint64_t m = in.ctl[w] & (~std::uint64_t{0} << (static_cast<std::uint32_t>(from) % classify_chunk));
    while (m == 0)
        m = in.ctl[++w];
    return static_cast<std::int32_t>(w * classify_chunk + static_cast<std::uint32_t>(std::countr_zero(m)));
}

// The next line, when it is at hand whole and holds no control byte but
// the LF that ends it, or the CR LF: most lines do. False otherwise.
inline bool take_plain_line(in_text* line)
{
    std::int32_t from = in.pos;
    std::int32_t c = next_ctl(from);
    // A piece takes all the text at hand, so the rest of its line is never
    // found here: it is read first, by the slow way.
    assert(!in.mid_line || c == in.end);
    if (c == in.end)
        return false;
    // A file's lines mostly end the same way, so these branches go as
    // foreseen. A CR last in the text at hand is not taken for a CR LF, as
    // the byte at end is a zero.
    assert(in.text[in.end] == 0);
    std::int32_t lf = c;
    if (in.text[c] != text_lf) {
        if (in.text[c] != text_cr || in.text[c + 1] != text_lf)
            return false;
        lf = c + 1;
    }
    *line = {in.text + from, c - from, in_kind::line, false};
    in.pos = lf + 1;
    return true;
}

// Every other answer: reads, CRs within a line, zero bytes, Ctrl-Z, pieces
// and the end. Returned, not written through a pointer, so that the
// caller's answer can stay in registers.
in_text take_slow();
}  // namespace in_detail

inline in_text in_take()
{
    in_text line;
    if (in_detail::take_plain_line(&line))
        return line;
    return in_detail::take_slow();
}

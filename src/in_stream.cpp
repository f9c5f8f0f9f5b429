#include "in_stream.h"

#include "message.h"
#include "platform.h"

namespace in_detail {
stream in;
}  // namespace in_detail
using in_detail::in;

bool in_failed()
{
    return in.failed;
}

// Drops the CRs from text[from, to), in place, says whether a zero byte
// stands there, and returns the count left.
static std::int32_t tidy(std::int32_t from, std::int32_t to, bool* zero)
{
    std::int32_t put = from, take = from;
    for (std::int32_t c = in_detail::next_ctl(from); c < to; c = in_detail::next_ctl(c + 1)) {
        if (in.text[c] == 0)
            *zero = true;
        if (in.text[c] != '\r')
            continue;
        std::memmove(in.text + put, in.text + take, static_cast<std::size_t>(c - take));
        put += c - take;
        take = c + 1;
    }
    if (put == take)
        return to - from;
    std::memmove(in.text + put, in.text + take, static_cast<std::size_t>(to - take));
    return put + (to - take) - from;
}

// A line with control bytes besides its line end, or none whole yet: the
// control bytes are looked at in turn up to the LF. A Ctrl-Z met on the
// way ends the text there.
in_text in_detail::line_slow()
{
    std::int32_t from = in.at;
    for (std::int32_t c = next_ctl(from); c < in.end; c = next_ctl(c + 1)) {
        if (in.text[c] == 26) {
            // Its bit stands for the new end.
            in.end = c;
            in.ended = true;
            return {nullptr, 0, false};
        }
        if (in.text[c] == '\n') {
            in_text line = {in.text + from, 0, false};
            line.n = tidy(from, c, &line.zero);
            in.at = c + 1;
            return line;
        }
    }
    return {nullptr, 0, false};
}

// The bits of text[from, end) afresh, a whole word at a time; of the bits
// past end, only end's own is set. The byte at end is made a zero, so
// that a CR just before it is not taken for the start of a CR LF.
static void mark_text(std::int32_t from)
{
    auto end = static_cast<std::uint32_t>(in.end);
    auto first = static_cast<std::uint32_t>(from) / classify_chunk;
    auto last = (end + classify_chunk - 1) / classify_chunk;
    classify(in.text + first * classify_chunk, (last - first) * classify_chunk, in.ctl + first);
    std::uint64_t below = (std::uint64_t{1} << (end % classify_chunk)) - 1;
    in.ctl[end / classify_chunk] &= end % classify_chunk ? below : 0;
    in.ctl[end / classify_chunk] |= below + 1;
    in.text[end] = 0;
}

void in_open()
{
    in = {};
    in.rest_of = -1;
    mark_text(0);
}

// Reads one block after the text not yet handed over, first moving that
// to the front if the block would not fit. False at the end of the text or
// after a failed read.
static bool refill()
{
    // Only the bits from here on need marking: the text before it stays
    // where it is.
    std::int32_t from = in.end;
    bool goes_on = in.rest_of == in.at;
    if (in.end + in_block > in_detail::room) {
        // What is kept (in_carry bytes at most) goes just before the
        // in_carry mark, so that reads from a file land on whole cache
        // lines, which the system copies to faster.
        std::int32_t kept = in.end - in.at;
        std::memmove(in.text + in_carry - kept, in.text + in.at, static_cast<std::size_t>(kept));
        in.at = in_carry - kept;
        in.end = in_carry;
        from = in.at;
    }
    in.rest_of = goes_on ? in.at : -1;
    bool more = false;
    if (!in.ended) {
        long r;
        do
            r = plat_read(plat_stdin, in.text + in.end, in_block);
        while (r == plat_again);
        if (r < 0) {
            in.failed = true;
            say("cannot read standard input", plat_reason());
        } else {
            in.end += static_cast<std::int32_t>(r);
            more = r > 0;
        }
    }
    mark_text(from);
    return more;
}

in_next in_more(in_text* piece)
{
    std::int32_t rest = in.end - in.at;
    // Holding back the rest of a line that came in pieces would not make it
    // whole: it goes on at once.
    bool held = rest == 0 || (rest <= in_carry && in.at != in.rest_of);
    if (!in.over && held) {
        if (!refill())
            in.over = true;
        return in_next::again;
    }
    if (rest == 0)
        return in_next::end;
    piece->p = in.text + in.at;
    piece->zero = false;
    piece->n = tidy(in.at, in.end, &piece->zero);
    in.at = in.rest_of = in.end;
    return in_next::piece;
}

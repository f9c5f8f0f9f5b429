#include "in_stream.h"

#include "message.h"
#include "seam.h"
#include "text_rules.h"

namespace in_detail {
stream in;
}  // namespace in_detail
using in_detail::in;
using in_detail::next_ctl;

static void read_more();
static void mark_pending();
static void mark_text(std::int32_t from);
[[maybe_unused]] static bool bits_match_text(std::int32_t from, std::int32_t to);
[[maybe_unused]] static bool next_words_match(std::int32_t pos);
static std::int32_t drop_crs(std::int32_t from, std::int32_t to, bool* has_zero);

void in_open(bool (*before_read)())
{
    in = {};
    in.before_read = before_read;
    in.unmarked = in_detail::all_marked;
    mark_text(0);
}

bool in_failed()
{
    return in.read_failed;
}

void in_skip_line()
{
    assert(in.mid_line && in.pos == in.end);
    in.skipping = true;
}

// The control bytes from pos on are looked at in turn up to the LF; a
// Ctrl-Z met on the way ends the text there. With no LF at hand, more is
// read, or the text at hand goes out as a piece, or the text has ended.
in_text in_detail::take_slow()
{
    for (;;) {
        mark_pending();
        for (std::int32_t c = next_ctl(in.pos); c < in.end; c = next_ctl(c + 1)) {
            if (in.text[c] == text_ctrl_z) {
                // Its bit stands for the new end.
                in.end = c;
                in.text[c] = 0;
                in.reads_over = true;
                break;
            }
            if (in.text[c] == text_lf) {
                in_text line = {in.text + in.pos, 0, in.mid_line ? in_kind::last_piece : in_kind::line, false};
                if (!in.skipping)
                    line.n = drop_crs(in.pos, c, &line.has_zero);
                in.pos = c + 1;
                in.mid_line = in.skipping = false;
                return line;
            }
        }
        // No LF at hand: text[pos, end) is the start of a line, or more of
        // one already handed over in pieces.
        if (in.reads_over) {
            // A last line without its LF gives no record: whatever is left
            // of it is dropped here, and what came before of it in pieces
            // is never finished.
            in.pos = in.end;
            in.mid_line = in.skipping = false;
            return {nullptr, 0, in_kind::end, false};
        }
        if (in.skipping) {
            // Nothing at hand is wanted, nor any read that read_more()
            // drops, as it has no control byte: only the first that has
            // one, or the end, is looked at: 2.5% fewer instructions than
            // looking at each in turn (callgrind, W=80, bench/corpus.py
            // lines3000).
            do {
                in.pos = in.end;
                read_more();
            } while (in.pos == in.end && !in.reads_over);
            continue;
        }
        // A short start is held back until more is read, so that its line
        // can come whole; holding back more of a line in pieces would not
        // make it whole.
        std::int32_t unfinished = in.end - in.pos;
        if (unfinished == 0 || (unfinished <= in_whole_max && !in.mid_line)) {
            read_more();
            // Straight back to the usual way of taking lines, unless the
            // line goes on from a piece. in_take() reads for most lines cut
            // by the end of a read itself; this is for the others, such as
            // one whose CR LF the read's end comes between.
            in_text line;
            if (!in.mid_line && in_detail::take_fast_line(&line) == in_detail::found::line)
                return line;
            continue;
        }
        in_text piece = {in.text + in.pos, 0, in_kind::piece, false};
        piece.n = drop_crs(in.pos, in.end, &piece.has_zero);
        in.pos = in.end;
        in.mid_line = true;
        return piece;
    }
}

bool in_detail::read_for_line()
{
    if (in.reads_over || in.mid_line || in.end - in.pos > in_whole_max)
        return false;
    read_more();
    return true;
}

// Reads one block after the text not yet taken, first moving that text
// (in_whole_max bytes at most) back if the block would not fit.
static void read_more()
{
    assert(!in.reads_over);
    // Only the bits from here on need marking: the text before stays put.
    std::int32_t from = in.end;
    if (in.end + in_block > in_detail::buf_size) {
        // The unfinished end goes just before offset in_whole_max, so that
        // the reads after it land on whole cache lines, which the system
        // copies to faster.
        std::int32_t unfinished = in.end - in.pos;
        assert(unfinished <= in_whole_max);
        std::memmove(in.text + in_whole_max - unfinished, in.text + in.pos, static_cast<std::size_t>(unfinished));
        in.pos = in_whole_max - unfinished;
        in.end = in_whole_max;
        from = in.pos;
    }
    long r = 0;
    if (!in.before_read || in.before_read()) {
        do
            r = seam_read(plat_stdin, in.text + in.end, in_block);
        while (r == plat_interrupted);
    }
    if (r > 0) {
        // Nothing in a read that holds no control byte ends the line not
        // wanted: it is dropped, and only end's bit is set.
        bool dropped = in.skipping && !classify_any(in.text + in.end, static_cast<std::size_t>(r));
        in.end += static_cast<std::int32_t>(r);
        if (dropped)
            from = in.pos = in.end;
    } else {
        in.reads_over = true;
        if (r < 0) {
            in.read_failed = true;
            say("cannot read standard input", seam_reason());
        }
    }
    if constexpr (classify_is_plain) {
        in.text[in.end] = 0;
        if (from < in.unmarked)
            in.unmarked = from;
    } else {
        mark_text(from);
    }
}

// With the plain classifier, makes the bits not made yet, those of
// text[max(unmarked, pos), end].
static void mark_pending()
{
    if constexpr (!classify_is_plain)
        return;
    // Those made before, from pos on, still say what their bytes are: that
    // text has not moved, and read_more() only ever lowers unmarked.
    assert(bits_match_text(in.pos, in.unmarked <= in.end ? in.unmarked : in.end + 1));
    if (in.unmarked > in.end)
        return;
    mark_text(in.unmarked > in.pos ? in.unmarked : in.pos);
    in.unmarked = in_detail::all_marked;
}

// Sets the bits of text[from, end) afresh, a whole word at a time; in
// end's word, only end's own bit is set past it. Later words are left as
// they were: near_ctl() reads them, but end's bit always comes first. The
// byte at end is made a zero.
static void mark_text(std::int32_t from)
{
    auto end = static_cast<std::uint32_t>(in.end);
    auto first = static_cast<std::uint32_t>(from) / classify_chunk;
    auto last = (end + classify_chunk - 1) / classify_chunk;
    classify(in.text + first * classify_chunk, (last - first) * classify_chunk, in.ctl + first);
    std::uint64_t below_end = (std::uint64_t{1} << (end % classify_chunk)) - 1;
    in.ctl[end / classify_chunk] &= below_end;
    in.ctl[end / classify_chunk] |= below_end + 1;
    in.text[end] = 0;
    if constexpr (in_detail::ctl_has_next) {
        // Back from end's word, which has end's bit, each word is given
        // the first after it with a bit set, chosen, not branched on: the
        // words from first's, and the one before it, which may have named
        // first's as end's. Nine a turn, as a read of a block brings eight:
        // the loop goes round once, and its branch is foreseen, where one
        // word a turn mispredicted it about once in thirty reads; and 0.7%
        // fewer instructions a byte than eight a turn and one after
        // (callgrind, W=4, bench/corpus.py cobol).
        std::uint32_t next = end / classify_chunk, k = next;
        auto first_word = static_cast<std::uint32_t>(first);
        std::uint32_t low = first_word > 0 ? first_word - 1 : 0;
        auto step = [&next](std::uint32_t at) {
            in.next_word_after[at] = next;
            next = in.ctl[at] != 0 ? at : next;
        };
        for (; k >= low + 9; k -= 9) {
#pragma GCC unroll 9
            for (std::uint32_t i = 1; i <= 9; i++)
                step(k - i);
        }
        for (; k > low; k--)
            step(k - 1);
        // Those before that named first's too, where neither it nor the
        // one before has a bit: back to the first with one, and from pos's
        // word on only, as no search starts before it.
        if (first_word > 1 && (in.ctl[first_word - 1] | in.ctl[first_word]) == 0) {
            for (k = first_word - 1; k-- > static_cast<std::uint32_t>(in.pos) / classify_chunk;) {
                in.next_word_after[k] = next;
                if (in.ctl[k] != 0)
                    break;
            }
        }
    }
    assert(bits_match_text(from, in.end + 1));
    assert(next_words_match(in.pos));
}

// Whether next_word_after names, for each word from pos's to end's, the
// first after it with a bit set. Checked only by the builds that keep
// assertions.
[[maybe_unused]] static bool next_words_match(std::int32_t pos)
{
    if constexpr (in_detail::ctl_has_next) {
        auto last = static_cast<std::uint32_t>(in.end) / classify_chunk;
        for (auto k = static_cast<std::uint32_t>(pos) / classify_chunk; k < last; k++) {
            auto j = k + 1;
            while (in.ctl[j] == 0)
                j++;
            if (in.next_word_after[k] != j)
                return false;
        }
    }
    return true;
}

// Whether each bit of [from, to) says what its byte is. Checked only by
// the builds that keep assertions.
[[maybe_unused]] static bool bits_match_text(std::int32_t from, std::int32_t to)
{
    for (std::int32_t i = from; i < to; i++) {
        auto at = static_cast<std::uint32_t>(i);
        bool bit = (in.ctl[at / classify_chunk] >> (at % classify_chunk)) & 1;
        if (bit != (i == in.end || in.text[i] < 32))
            return false;
    }
    return true;
}

// Drops the CRs from text[from, to), in place, sets *has_zero when a zero
// byte is there, and returns the count left.
static std::int32_t drop_crs(std::int32_t from, std::int32_t to, bool* has_zero)
{
    std::int32_t put = from, take = from;
    for (std::int32_t c = next_ctl(from); c < to; c = next_ctl(c + 1)) {
        if (in.text[c] == 0)
            *has_zero = true;
        if (in.text[c] != text_cr)
            continue;
        // Nothing moves until the first CR has left a gap.
        if (put != take)
            std::memmove(in.text + put, in.text + take, static_cast<std::size_t>(c - take));
        put += c - take;
        take = c + 1;
    }
    if (put == take)
        return to - from;
    std::memmove(in.text + put, in.text + take, static_cast<std::size_t>(to - take));
    return put + (to - take) - from;
}

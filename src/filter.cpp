// The record filter: every line of standard input becomes a record of
// exactly W bytes plus a line end. A line that comes whole goes straight
// from the input's buffer to the output; a longer one is gathered from its
// pieces first.
#include "filter.h"

#include "in_stream.h"
#include "message.h"
#include "out_stream.h"
#include "seam.h"
#include "text_rules.h"
#include "width.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

static int filter(const char* width_arg);
template <std::int32_t Moves>
static int run();
static bool keep_piece(in_text piece);
static bool keep_next_piece(in_text piece);
static bool finish_long_line(in_text last);
struct kept_bytes {
    std::int32_t n;
    bool zero_met;  // a zero byte ended the content
};
static kept_bytes bytes_kept(in_text t, std::int32_t left);
static bool grow(std::int32_t need);

constexpr std::int32_t fixed_size = 10240;
static unsigned char line_fixed[fixed_size];
static_assert(fixed_size >= read_past);

// The run's state, set in one go at its start.
struct filter_state {
    std::int32_t width;  // W, never negative
    // What the record keeps of a line that comes in pieces: in line_fixed,
    // or for a width beyond it in a heap block grown only as far as a line
    // has needed, never past W.
    unsigned char* line;
    std::int32_t line_cap;
    std::int32_t kept;   // at most W
    bool content_ended;  // a zero byte has ended that line's content
};
static filter_state state;

template <std::size_t... Moves>
constexpr auto runs_for(std::index_sequence<Moves...>)
{
    return std::array{&run<static_cast<std::int32_t>(Moves)>...};
}
// run<M> for every class M, from 0 (wider than out_narrow, or 0) up.
constexpr auto runs = runs_for(std::make_index_sequence<out_moves(out_narrow) + 1>());

int fixrec_run(int argc, char** argv)
{
    say_open();
    // The records made from the text at hand send their blocks before the
    // next read.
    in_open(out_send_blocks);
    out_open();
    int status;
    if (argc < 2) {
        status = 1;
    } else if (seam_input_is_output()) {
        // Records appended to the file being read would be read again.
        say("input file is output file", nullptr);
        status = 2;
    } else {
        status = filter(argv[1]);
    }
    return out_close(status);
}

static int filter(const char* width_arg)
{
    state = {parse_width(width_arg), line_fixed, fixed_size, 0, false};
    int status = runs[static_cast<std::size_t>(out_moves(state.width))]();
    if (state.line != line_fixed)
        std::free(state.line);
    state.line = line_fixed;
    return status;
}

// The loop over the text, one for each width class (out_moves()), so that
// a whole line's record is made by as many moves as its width needs, with
// no test of the width on the way.
template <std::int32_t Moves>
static int run()
{
    const std::int32_t w = state.width;
    assert(out_moves(w) == Moves);
    for (;;) {
        in_text t = in_take();
        switch (t.kind) {
        case in_kind::line:
            assert(state.kept == 0 && !state.content_ended);
            if (!out_record(t.p, bytes_kept(t, w).n, w, Moves))
                return 2;
            break;
        case in_kind::piece:
            if (!keep_next_piece(t))
                return 2;
            break;
        case in_kind::last_piece:
            if (!finish_long_line(t))
                return 2;
            break;
        case in_kind::end:
            return in_failed() ? 2 : 0;
        }
    }
}

// The record rule, for whole lines and pieces alike: of the bytes of t, a
// record with `left` bytes still to fill keeps those that fit, up to the
// first zero byte.
static kept_bytes bytes_kept(in_text t, std::int32_t left)
{
    assert(left >= 0);
    // Whether a line is cut is as likely as not, so no branch on it.
    std::int32_t k = t.n < left ? t.n : left;
    if (const void* z = t.has_zero ? std::memchr(t.p, text_zero, static_cast<std::size_t>(k)) : nullptr)
        return {static_cast<std::int32_t>(static_cast<const unsigned char*>(z) - t.p), true};
    return {k, false};
}

// Keeps what the record needs of the next piece of a long line.
static bool keep_piece(in_text piece)
{
    if (state.content_ended)
        return true;
    kept_bytes kept = bytes_kept(piece, state.width - state.kept);
    std::int32_t k = kept.n;
    state.content_ended = kept.zero_met;
    if (state.kept + k > state.line_cap && !grow(state.kept + k))
        return false;
    std::memcpy(state.line + state.kept, piece.p, static_cast<std::size_t>(k));
    state.kept += k;
    return true;
}

// A piece with more of its line to follow. Once the record is full, it
// wants no more of its line: the rest is skipped, 0.706 instructions a
// byte on 3,000-byte lines at W=80 (6415f56, bench/work.sh). Handing over
// and looking at every piece took 1.20, where skipping took 0.78 (04c54e4,
// bench/work.sh).
static bool keep_next_piece(in_text piece)
{
    if (!keep_piece(piece))
        return false;
    if (state.kept == state.width || state.content_ended)
        in_skip_line();
    return true;
}

// The last piece of a long line: its record goes out from what was kept.
static bool finish_long_line(in_text last)
{
    if (!keep_piece(last) || !out_record(state.line, state.kept, state.width, out_moves(state.width)))
        return false;
    state.kept = 0;
    state.content_ended = false;
    return true;
}

// Makes the buffer big enough for need kept bytes (need <= W). It is never
// smaller than line_fixed, so that a record made from it may read
// read_past bytes.
static bool grow(std::int32_t need)
{
    std::int64_t cap = state.line_cap;
    while (cap < need)
        cap = cap * 2 < state.width ? cap * 2 : state.width;
    void* p = state.line == line_fixed ? std::malloc(static_cast<std::size_t>(cap))
                                       : std::realloc(state.line, static_cast<std::size_t>(cap));
    if (!p) {
        // The blocks already due leave first, as they would have before.
        out_send_blocks();
        say("out of memory", nullptr);
        return false;
    }
    if (state.line == line_fixed)
        std::memcpy(p, line_fixed, static_cast<std::size_t>(state.kept));
    state.line = static_cast<unsigned char*>(p);
    state.line_cap = static_cast<std::int32_t>(cap);
    return true;
}

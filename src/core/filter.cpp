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
[[gnu::always_inline]] static inline int run_body();
template <std::int32_t Moves>
static int run();
#if CLASSIFY_CHOOSES_SSE2
template <std::int32_t Moves>
[[gnu::target("sse2")]] static int run_sse2();
#endif
static bool keep_piece(in_text piece);
static bool keep_next_piece(in_text piece);
[[gnu::always_inline]] static inline bool finish_long_line(in_text last, std::int32_t moves);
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

#if CLASSIFY_CHOOSES_SSE2
// And run_sse2<M>.
template <std::size_t... Moves>
constexpr auto runs_sse2_for(std::index_sequence<Moves...>)
{
    return std::array{&run_sse2<static_cast<std::int32_t>(Moves)>...};
}
constexpr auto runs_sse2 = runs_sse2_for(std::make_index_sequence<out_moves(out_narrow) + 1>());
#endif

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
    auto moves = static_cast<std::size_t>(out_moves(state.width));
#if CLASSIFY_CHOOSES_SSE2
    int status = x86_sse2 ? runs_sse2[moves]() : runs[moves]();
#else
    int status = runs[moves]();
#endif
    if (state.line != line_fixed)
        std::free(state.line);
    state.line = line_fixed;
    return status;
}

// The loop over the text, one for each width class (out_moves()), so that
// a whole line's record is made by as many moves as its width needs, with
// no test of the width on the way. Its body is taken whole into each build
// of it: run<M>, and on 32-bit x86 run_sse2<M> too.
template <std::int32_t Moves>
static int run()
{
    return run_body<Moves>();
}

#if CLASSIFY_CHOOSES_SSE2
// A 32-bit x86 processor may lack SSE2, so the record loops are built
// twice, from one body that the compiler must take in whole: without SSE2,
// run<M>, and for SSE2, run_sse2<M>, chosen when the run starts by the
// answer that chose the classifier (classify_x86_32.cpp). Built for SSE2,
// each record is made of sixteen-byte moves, not four-byte ones: on mixed
// lines at W=80, 3.01 instructions a byte in all, where the loops without
// SSE2 took 3.89 (callgrind, bench/work.sh on the i686 build; the series
// is in bench/NOTES.md).
// The functions that the body calls and does not take in are the ones
// built without SSE2, which any processor runs; a function is compiled
// for SSE2 only where it is run_sse2<M> itself or taken into it, so no SSE2
// instruction can reach run<M>. tests/sse2_apart.sh checks the programs
// built: no function uses an SSE register unless its name says SSE, and
// run_sse2 does; and the i686 Linux build's case tables run under qemu on
// a processor without SSE2 (cmake/cross-under-qemu.cmake).
template <std::int32_t Moves>
[[gnu::target("sse2")]] static int run_sse2()
{
    return run_body<Moves>();
}
#endif

template <std::int32_t Moves>
static inline int run_body()
{
    const std::int32_t w = state.width;
    assert(out_moves(w) == Moves);
    for (;;) {
        // Most lines are taken here, one after another, with the input's
        // place and the output's held in registers.
        in_place at = in_lines_from();
        in_found what;
        in_text t;
        for (;;) {
            out_place put = out_records_from();
            while ((what = in_line(&at, &t)) == in_found::line)
                if (!out_record_at(&put, t.p, t.n < w ? t.n : w, w, Moves))
                    return 2;
            out_records_to(put);
            if (what == in_found::other || !in_lines_read(&at))
                break;
        }
        t = in_take_after(at, what);
        if constexpr (in_pieces_in_a_row) {
            while (t.kind == in_kind::piece) {
                if (!keep_next_piece(t))
                    return 2;
                t = in_take_more();
            }
        }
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
            if (!finish_long_line(t, Moves))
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
// byte on 3,000-byte lines at W=80 (callgrind, bench/work.sh), where
// handing over and looking at every piece took more than half as much
// again (bench/NOTES.md).
static bool keep_next_piece(in_text piece)
{
    if (!keep_piece(piece))
        return false;
    if (state.kept == state.width || state.content_ended)
        in_skip_line();
    return true;
}

// The last piece of a long line: its record goes out from what was kept.
// Taken into the loop, so that on 32-bit x86 run_sse2<M> makes it with
// sixteen-byte moves, as it makes the others: 1.7% fewer instructions a
// byte than the four-byte moves of a call built without SSE2 (callgrind,
// W=80, bench/corpus.py lines3000, the 32-bit x86 build with SSE2).
static inline bool finish_long_line(in_text last, std::int32_t moves)
{
    if (!keep_piece(last) || !out_record(state.line, state.kept, state.width, moves))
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

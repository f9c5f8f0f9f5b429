#include "filter.h"

#include "in_stream.h"
#include "message.h"
#include "out_stream.h"
#include "width.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr std::int32_t fixed_size = 10240;

static unsigned char line_fixed[fixed_size];

// A record is made by moves that may read past its content, as far as
// out_narrow bytes in all.
static_assert(in_slack >= out_narrow && fixed_size >= out_narrow);

// The run's state, set in one go at its start.
struct filter_state {
    std::int32_t width;
    // The kept bytes of a line that comes in pieces, too long to be taken
    // whole: line_fixed, or for a width beyond it a heap block grown only
    // as far as a line has needed, never past W.
    unsigned char* line;
    std::int32_t line_cap;
    std::int32_t kept;   // bytes of that line kept for its record: at most W
    bool content_over;   // a zero byte has ended that line's content
};
static filter_state f;

// The record rule, for whole lines and pieces alike: of the n bytes at p,
// a record with room for room more keeps those that fit, up to the first
// zero byte (zero says whether one stands among them; *at_zero is set
// when one ended the content).
static std::int32_t keep_of(const unsigned char* p, std::int32_t n, bool zero, std::int32_t room, bool* at_zero)
{
    // Whether a line is cut is as likely as not, so no branch on it.
    std::int32_t k = n < room ? n : room;
    k = k > 0 ? k : 0;
    if (const void* z = zero ? std::memchr(p, 0, static_cast<std::size_t>(k)) : nullptr) {
        *at_zero = true;
        return static_cast<std::int32_t>(static_cast<const unsigned char*>(z) - p);
    }
    return k;
}

// Makes room for need kept bytes (need <= W).
static bool grow(std::int32_t need)
{
    std::int64_t cap = f.line_cap;
    while (cap < need)
        cap = cap * 2 < f.width ? cap * 2 : f.width;
    void* p = f.line == line_fixed ? std::malloc(static_cast<std::size_t>(cap))
                                   : std::realloc(f.line, static_cast<std::size_t>(cap));
    if (!p) {
        say("out of memory", nullptr);
        return false;
    }
    if (f.line == line_fixed)
        std::memcpy(p, line_fixed, static_cast<std::size_t>(f.kept));
    f.line = static_cast<unsigned char*>(p);
    f.line_cap = static_cast<std::int32_t>(cap);
    return true;
}

// Keeps what the record needs of the next piece of a long line.
static bool keep(const in_text& piece)
{
    if (f.content_over)
        return true;
    std::int32_t k = keep_of(piece.p, piece.n, piece.zero, f.width - f.kept, &f.content_over);
    if (f.kept + k > f.line_cap && !grow(f.kept + k))
        return false;
    std::memcpy(f.line + f.kept, piece.p, static_cast<std::size_t>(k));
    f.kept += k;
    return true;
}

enum class got { line, piece, end };

// The next of the text: a whole line, a piece of one, or the end.
static got next(in_text* t)
{
    for (;;) {
        if (in_line(t))
            return got::line;
        in_next n = in_more(t);
        if (n != in_next::again)
            return n == in_next::piece ? got::piece : got::end;
    }
}

enum class outcome { done, failed, end_of_text };

// A line too long to come whole: what its record needs is kept in the line
// buffer from piece after piece, across any number of reads, until its end
// comes; the text may end first.
static outcome take_pieces(in_text t)
{
    got g;
    do
        if (!keep(t))
            return outcome::failed;
    while ((g = next(&t)) == got::piece);
    if (g == got::end)
        return outcome::end_of_text;
    if (!keep(t) || !out_record(f.line, f.kept, f.width > f.kept ? f.width : f.kept))
        return outcome::failed;
    f.kept = 0;
    f.content_over = false;
    return outcome::done;
}

// How a line goes from the input to a record: a line that comes whole goes
// straight to the output; a longer one is gathered from its pieces.
static int run()
{
    const std::int32_t w = f.width > 0 ? f.width : 0;
    for (;;) {
        in_text line;
        while (in_line(&line)) {
            bool at_zero = false;
            if (!out_record(line.p, keep_of(line.p, line.n, line.zero, w, &at_zero), w))
                return 2;
        }
        in_text piece;
        in_next n = in_more(&piece);
        if (n == in_next::again)
            continue;
        outcome o = n == in_next::end ? outcome::end_of_text : take_pieces(piece);
        if (o == outcome::failed)
            return 2;
        if (o == outcome::end_of_text)
            return in_failed() ? 2 : 0;
    }
}

int fixrec_main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    f = {parse_width(argv[1]), line_fixed, fixed_size, 0, false};
    int status = run();
    if (f.line != line_fixed)
        std::free(f.line);
    f.line = line_fixed;
    return status;
}

#include "filter.h"

#include "streams.h"
#include "width.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr std::int32_t fixed_size = 10240;

static unsigned char line_fixed[fixed_size];
// The kept bytes of a line that comes in pieces, too long to be taken
// whole: line_fixed, or for a width beyond it a heap block grown only as far
// as a line has needed, never past W.
static unsigned char* line;
static std::int32_t line_cap;
static std::int32_t width;
// Bytes of the current line kept for its record: at most W of them.
static std::int32_t kept;
// A zero byte ends a line's content; the rest of the line is padding.
static bool content_over;

// Of n more bytes of the line at p, how many its record keeps: those that
// still fit in W, up to the first zero byte, if zero says there is one.
static std::int32_t usable(const unsigned char* p, std::int32_t n, bool zero)
{
    if (content_over)
        return 0;
    std::int32_t k = width - kept;
    if (n < k)
        k = n;
    if (k <= 0)
        return 0;
    if (const void* at = zero ? std::memchr(p, 0, static_cast<std::size_t>(k)) : nullptr) {
        content_over = true;
        return static_cast<std::int32_t>(static_cast<const unsigned char*>(at) - p);
    }
    return k;
}

// Makes room for need kept bytes (need <= W).
static bool grow(std::int32_t need)
{
    std::int64_t cap = line_cap;
    while (cap < need)
        cap = cap * 2 < width ? cap * 2 : width;
    void* p = line == line_fixed ? std::malloc(static_cast<std::size_t>(cap))
                                 : std::realloc(line, static_cast<std::size_t>(cap));
    if (!p) {
        say("out of memory", nullptr);
        return false;
    }
    if (line == line_fixed)
        std::memcpy(p, line_fixed, static_cast<std::size_t>(kept));
    line = static_cast<unsigned char*>(p);
    line_cap = static_cast<std::int32_t>(cap);
    return true;
}

static bool keep(const unsigned char* p, std::int32_t k)
{
    if (kept + k > line_cap && !grow(kept + k))
        return false;
    std::memcpy(line + kept, p, static_cast<std::size_t>(k));
    kept += k;
    return true;
}

// A record: its n content bytes, spaces up to W, the line end.
static bool put_record(const unsigned char* p, std::int32_t n)
{
    return out_record(p, n, width > n ? width : n);
}

// The next of the text: a whole line (1), a piece of one (0) or the end (-1).
static int next(const unsigned char** p, std::int32_t* n, bool* zero)
{
    for (;;) {
        if (in_line(p, n, zero))
            return 1;
        *n = in_piece(p, zero);
        if (*n != in_again)
            return *n < 0 ? -1 : 0;
    }
}

// A line too long to come whole: what its record needs is kept in the line
// buffer from piece after piece, across any number of reads, until its end
// comes. Returns 0, or 2 after a failure, or -1 at the end of the text.
static int take_pieces(const unsigned char* p, std::int32_t n, bool zero)
{
    int got;
    do
        if (!keep(p, usable(p, n, zero)))
            return 2;
    while ((got = next(&p, &n, &zero)) == 0);
    if (got < 0)
        return -1;
    if (!keep(p, usable(p, n, zero)) || !put_record(line, kept))
        return 2;
    kept = 0;
    content_over = false;
    return 0;
}

// A line that comes whole goes straight to the output.
static int run()
{
    const std::int32_t w = width > 0 ? width : 0;
    for (;;) {
        const unsigned char* p;
        std::int32_t n;
        bool zero;
        while (in_line(&p, &n, &zero)) {
            std::int32_t k = n < w ? n : w;
            if (const void* at = zero ? std::memchr(p, 0, static_cast<std::size_t>(k)) : nullptr)
                k = static_cast<std::int32_t>(static_cast<const unsigned char*>(at) - p);
            if (!out_record(p, k, w))
                return 2;
        }
        // Not p and zero, nor next(): their addresses would escape, and the
        // loop above would keep them in memory rather than in registers.
        const unsigned char* piece;
        bool piece_zero;
        n = in_piece(&piece, &piece_zero);
        if (n == in_again)
            continue;
        int status = n < 0 ? -1 : take_pieces(piece, n, piece_zero);
        if (status != 0)
            return status > 0 || in_failed() ? 2 : 0;
    }
}

int fixrec_main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    width = parse_width(argv[1]);
    line = line_fixed;
    line_cap = fixed_size;
    kept = 0;
    content_over = false;
    int status = run();
    if (line != line_fixed)
        std::free(line);
    line = line_fixed;
    return status;
}

#include "filter.h"

#include "streams.h"
#include "width.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr std::int32_t fixed_size = 10240;

static unsigned char line_fixed[fixed_size];
// The kept bytes of a line too long to be carried from one run into the
// next: line_fixed, or for a width beyond it a heap block grown only as far
// as a line has needed, never past W.
static unsigned char* line;
static std::int32_t line_cap;
static std::int32_t width;
// Bytes of the current line kept for its record: at most W of them.
static std::int32_t kept;
// A zero byte ends a line's content; the rest of the line is padding.
static bool content_over;

// Of the line's bytes from p to stop, how many its record keeps: those
// that still fit in W, up to the first zero byte, which stands at zero or
// later.
static std::int32_t usable(const unsigned char* p, const unsigned char* stop, const unsigned char* zero)
{
    if (content_over)
        return 0;
    std::int32_t k = width - kept;
    if (stop - p < k)
        k = static_cast<std::int32_t>(stop - p);
    if (k <= 0)
        return 0;
    if (zero < p + k) {
        content_over = true;
        return static_cast<std::int32_t>(zero - p);
    }
    return k;
}

static const unsigned char* find(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    const void* at = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return at ? static_cast<const unsigned char*>(at) : end;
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
    return out_line(p, n, width > n ? width - n : 0);
}

// Writes the records of the lines that end in p[0..n). The line still open
// at its end is carried into the next run when it is short, so that it too
// goes straight to the output; a longer one keeps what its record needs in
// the line buffer, which a line can fill across any number of runs.
// Returns the bytes to carry, or -1 after a failure.
static int take_run(const unsigned char* p, int n)
{
    const unsigned char* end = p + n;
    // Zero bytes are rare: one search a run, and another only past one.
    const unsigned char* zero = find(p, end, 0);
    const unsigned char* lf;
    if (kept > 0 || content_over) {
        lf = find(p, end, '\n');
        if (!keep(p, usable(p, lf, zero)))
            return -1;
        if (lf == end)
            return 0;
        if (!put_record(line, kept))
            return -1;
        kept = 0;
        content_over = false;
        p = lf + 1;
    }
    // Lines wholly in view: nothing kept yet, no zero byte met yet.
    const std::int32_t w = width > 0 ? width : 0;
    while ((lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
        std::int32_t k = lf - p < w ? static_cast<std::int32_t>(lf - p) : w;
        if (zero < p + k) {
            if (zero < p)
                zero = find(p, end, 0);
            if (zero < p + k)
                k = static_cast<std::int32_t>(zero - p);
        }
        if (!out_line(p, k, w - k))
            return -1;
        p = lf + 1;
    }
    if (end - p <= stream_carry)
        return static_cast<int>(end - p);
    if (zero < p)
        zero = find(p, end, 0);
    return keep(p, usable(p, end, zero)) ? 0 : -1;
}

static int run()
{
    const unsigned char* p;
    int n;
    int carry = 0;
    while ((n = in_next(&p, carry)) > 0)
        if ((carry = take_run(p, n)) < 0)
            return 2;
    return in_failed() ? 2 : 0;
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

#include "filter.h"

#include "streams.h"
#include "width.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr std::int32_t fixed_size = 10240;

static unsigned char line_fixed[fixed_size];
// The kept bytes of the current line: line_fixed, or for a width beyond
// it a heap block grown only as far as a line has needed, never past W.
static unsigned char* line;
static std::int32_t line_cap;
static std::int32_t width;
// Bytes of the current line kept for its record: at most W of them.
static std::int32_t kept;
// A zero byte ends a line's content; the rest of the line is padding.
static bool content_over;

// Makes room for one more kept byte. Only a width beyond the fixed buffer
// ever gets here with the buffer full.
static bool grow()
{
    std::int32_t cap = line_cap > width - line_cap ? width : 2 * line_cap;
    void* p = line == line_fixed ? std::malloc(static_cast<std::size_t>(cap))
                                 : std::realloc(line, static_cast<std::size_t>(cap));
    if (!p) {
        say("out of memory", nullptr);
        return false;
    }
    if (line == line_fixed)
        std::memcpy(p, line_fixed, static_cast<std::size_t>(kept));
    line = static_cast<unsigned char*>(p);
    line_cap = cap;
    return true;
}

// Writes the record of the finished line: its kept bytes, spaces up to W,
// and the line end.
static bool put_record()
{
    for (std::int32_t i = 0; i < kept; i++)
        if (out_putc(line[i]) < 0)
            return false;
    for (std::int32_t i = kept; i < width; i++)
        if (out_putc(' ') < 0)
            return false;
    return out_putc('\n') >= 0;
}

static int run()
{
    while (!in_at_end()) {
        int c = in_getc();
        if (c < 0)
            break;
        if (c == '\n') {
            if (!put_record())
                return 2;
            kept = 0;
            content_over = false;
        } else if (c == 0) {
            content_over = true;
        } else if (!content_over && kept < width) {
            if (kept == line_cap && !grow())
                return 2;
            line[kept++] = static_cast<unsigned char>(c);
        }
    }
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

#include "streams.h"

#include "platform.h"

#include <cstring>

static unsigned char in_buf[stream_block];
static int in_pos;
static int in_len;
static bool in_eof;
static bool in_err;
// Set at the first Ctrl-Z and never cleared: the input handle is not read
// again after it, so that whatever follows stays unread.
static bool in_eot;

static unsigned char out_buf[stream_block];
static int out_len;
static bool out_console;
static bool out_err;
// A block on its way out: every LF of out_buf may double.
static unsigned char out_wire[2 * stream_block];

void streams_open()
{
    in_pos = in_len = 0;
    in_eof = in_err = in_eot = false;
    out_len = 0;
    out_err = false;
    out_console = plat_is_console(plat_stdout);
}

static bool write_all(plat_handle h, const unsigned char* p, long n)
{
    while (n > 0) {
        long r = plat_write(h, p, static_cast<std::size_t>(n));
        if (r == plat_again)
            continue;
        if (r < 0)
            return false;
        p += r;
        n -= r;
    }
    return true;
}

void say(const char* what, const char* reason)
{
    char line[512];
    std::size_t n = 0;
    const char* parts[] = {"fixrec: ", what, reason ? ": " : "", reason ? reason : "", plat_eol};
    for (const char* part : parts) {
        std::size_t k = std::strlen(part);
        if (k > sizeof line - n)
            k = sizeof line - n;
        std::memcpy(line + n, part, k);
        n += k;
    }
    write_all(plat_stderr, reinterpret_cast<unsigned char*>(line), static_cast<long>(n));
}

// Drops every CR from p[0..n) in place and returns the count left.
static int remove_cr(unsigned char* p, int n)
{
    int kept = 0;
    for (int i = 0; i < n; i++)
        if (p[i] != '\r')
            p[kept++] = p[i];
    return kept;
}

// Fills in_buf with the text held by the next raw reads. Returns false at
// the end of the text or after a failed read.
static bool refill()
{
    for (;;) {
        if (in_eot) {
            in_eof = true;
            return false;
        }
        long r;
        do
            r = plat_read(plat_stdin, in_buf, stream_block);
        while (r == plat_again);
        if (r < 0) {
            in_err = true;
            say("cannot read standard input", plat_reason());
            return false;
        }
        if (r == 0) {
            in_eof = true;
            return false;
        }
        int n = static_cast<int>(r);
        if (const void* z = std::memchr(in_buf, 26, static_cast<std::size_t>(n))) {
            in_eot = true;
            n = static_cast<int>(static_cast<const unsigned char*>(z) - in_buf);
        }
        n = remove_cr(in_buf, n);
        if (n > 0) {
            in_pos = 0;
            in_len = n;
            in_eof = false;
            return true;
        }
    }
}

int in_getc()
{
    if (in_err)
        return -1;
    if (in_pos == in_len && !refill())
        return -1;
    return in_buf[in_pos++];
}

bool in_at_end()
{
    return in_eof;
}

bool in_failed()
{
    return in_err;
}

// Writes p[0..n) to the output handle with every LF as CR LF.
static bool write_text(const unsigned char* p, int n)
{
    int w = 0;
    for (int i = 0; i < n; i++) {
        if (p[i] == '\n')
            out_wire[w++] = '\r';
        out_wire[w++] = p[i];
    }
    if (write_all(plat_stdout, out_wire, w))
        return true;
    out_err = true;
    say("cannot write standard output", plat_reason());
    return false;
}

int out_putc(int c)
{
    if (out_err)
        return -1;
    unsigned char b = static_cast<unsigned char>(c);
    if (out_console)
        return write_text(&b, 1) ? b : -1;
    if (out_len == stream_block) {
        if (!write_text(out_buf, out_len))
            return -1;
        out_len = 0;
    }
    out_buf[out_len++] = b;
    return b;
}

bool out_failed()
{
    return out_err;
}

int streams_close(int status)
{
    if (out_err)
        return 2;
    if (out_len > 0 && !write_text(out_buf, out_len))
        return 2;
    out_len = 0;
    return status;
}

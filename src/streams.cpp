#include "streams.h"

#include "platform.h"

#include <cstring>

namespace in_state {
unsigned char text[stream_carry + stream_block];
unsigned char* at;
unsigned char* end;
unsigned char* cr;
unsigned char* zero;
}  // namespace in_state

static bool in_err;
// Set at the first Ctrl-Z and never cleared: the input handle is not read
// again after it, so that whatever follows stays unread.
static bool in_eot;
// Set once a refill has found no more text: neither a console nor a failed
// handle is read again.
static bool in_over;
// Where the text continues a line already handed over in pieces, or null.
static unsigned char* in_rest_of;

namespace out_state {
unsigned char buf[4 * stream_block];
std::int32_t wire;
std::int32_t count;
std::int32_t limit;
}  // namespace out_state
using namespace out_state;

static bool out_console;
static bool out_err;

void streams_open()
{
    in_state::at = in_state::end = in_state::cr = in_state::zero = in_state::text;
    in_err = in_eot = in_over = false;
    in_rest_of = nullptr;
    std::memset(buf, ' ', sizeof buf);
    wire = count = 0;
    out_err = false;
    out_console = plat_is_console(plat_stdout);
    limit = out_console ? 0 : 2 * stream_block;
}

// Returns 0 once all n bytes are written, else the failed call's result.
static long write_all(plat_handle h, const unsigned char* p, long n)
{
    while (n > 0) {
        long r = plat_write(h, p, static_cast<std::size_t>(n));
        if (r == plat_again)
            continue;
        if (r < 0)
            return r;
        p += r;
        n -= r;
    }
    return 0;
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

// Drops every CR from p[0..n), the first of which stands at first, in
// place, and returns the count left.
std::int32_t in_drop_cr(unsigned char* p, std::int32_t n, unsigned char* first)
{
    unsigned char* end = p + n;
    unsigned char* to = first;
    for (unsigned char* from = first + 1; from < end;) {
        auto* cr = static_cast<unsigned char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        std::size_t k = static_cast<std::size_t>((cr ? cr : end) - from);
        std::memmove(to, from, k);
        to += k;
        from += k + 1;
    }
    return static_cast<std::int32_t>(to - p);
}

// Moves the text not yet handed over to the front and reads one block after
// it, cut at a Ctrl-Z. Returns false at the end of the text or after a
// failed read.
static bool refill()
{
    using namespace in_state;
    std::int32_t kept = static_cast<std::int32_t>(end - at);
    std::int32_t cr_at = static_cast<std::int32_t>(cr - at);
    std::int32_t zero_at = static_cast<std::int32_t>(zero - at);
    in_rest_of = in_rest_of == at ? text : nullptr;
    if (kept > 0)
        std::memmove(text, at, static_cast<std::size_t>(kept));
    at = text;
    end = text + kept;
    cr = text + cr_at;
    zero = text + zero_at;
    if (in_eot)
        return false;
    long r;
    do
        r = plat_read(plat_stdin, end, stream_block);
    while (r == plat_again);
    if (r < 0) {
        in_err = true;
        say("cannot read standard input", plat_reason());
        return false;
    }
    unsigned char* from = end;
    std::int32_t n = static_cast<std::int32_t>(r);
    if (const void* z = std::memchr(from, 26, static_cast<std::size_t>(n))) {
        in_eot = true;
        n = static_cast<std::int32_t>(static_cast<const unsigned char*>(z) - from);
    }
    end += n;
    if (cr_at == kept)
        cr = in_find(from, '\r');
    if (zero_at == kept)
        zero = in_find(from, 0);
    return n > 0;
}

std::int32_t in_piece(const unsigned char** p, bool* zero)
{
    using namespace in_state;
    std::int32_t rest = static_cast<std::int32_t>(end - at);
    // Holding back the rest of a line that came in pieces would not make it
    // whole: it goes on at once.
    bool held = rest == 0 || (rest <= stream_carry && at != in_rest_of);
    if (!in_over && held) {
        if (!refill())
            in_over = true;
        return in_again;
    }
    if (rest == 0)
        return -1;
    *p = at;
    *zero = in_state::zero < end;
    std::int32_t n = cr < end ? in_drop_cr(at, rest, cr) : rest;
    at = cr = in_state::zero = in_rest_of = end;
    return n;
}

bool in_failed()
{
    return in_err;
}

// Writes n bytes to the output handle. The first failure stops all output:
// it is reported, unless the reader has simply gone away.
static bool out_write(const unsigned char* p, long n)
{
    long r = write_all(plat_stdout, p, n);
    if (r == 0)
        return true;
    out_err = true;
    limit = 0;
    if (r != plat_gone)
        say("cannot write standard output", plat_reason());
    return false;
}

static bool flush_block()
{
    if (!out_write(buf, wire))
        return false;
    std::memset(buf, ' ', static_cast<std::size_t>(wire));
    wire = count = 0;
    return true;
}

// A record has just taken the buffer past 512 bytes as given: the block of
// the first 512 leaves, as it would have when the 513th byte came for it.
// Before that byte stand the line ends of the records before, and none of
// this one's.
bool out_spill()
{
    std::int32_t split = stream_block + (wire - count - 1);
    if (!out_write(buf, split))
        return false;
    std::int32_t rest = wire - split;
    std::memmove(buf, buf + split, static_cast<std::size_t>(rest));
    std::memset(buf + rest, ' ', static_cast<std::size_t>(split));
    wire = rest;
    count -= stream_block;
    return true;
}

// A console gets every byte at once, by itself.
static bool console_write(const unsigned char* p, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; i++)
        if (!out_write(p + i, 1))
            return false;
    return true;
}

// Room for up to want more bytes as given. A full block leaves first, only
// now that another byte has come for it; 0 means that write failed.
static std::int32_t room(std::int32_t want)
{
    if (count == stream_block && !flush_block())
        return 0;
    std::int32_t k = stream_block - count;
    return want < k ? want : k;
}

// Appends n bytes, none of them an LF: p's, or spaces when p is null
// (they are there already).
static bool append(const unsigned char* p, std::int32_t n)
{
    while (n > 0) {
        std::int32_t k = room(n);
        if (k == 0)
            return false;
        if (p) {
            std::memcpy(buf + wire, p, static_cast<std::size_t>(k));
            p += k;
        }
        wire += k;
        count += k;
        n -= k;
    }
    return true;
}

// A record that goes to a console, or one too long for the short way,
// taken a block at a time.
bool out_record_long(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    static const unsigned char space = ' ';
    static const unsigned char crlf[] = {'\r', '\n'};
    std::int32_t pad = size - n;
    if (out_err)
        return false;
    if (out_console) {
        if (!console_write(p, n))
            return false;
        for (; pad > 0; pad--)
            if (!console_write(&space, 1))
                return false;
        return out_write(crlf, 2);
    }
    if (!append(p, n) || !append(nullptr, pad) || room(1) == 0)
        return false;
    buf[wire++] = '\r';
    buf[wire++] = '\n';
    count++;
    return true;
}

int streams_close(int status)
{
    if (out_err)
        return 2;
    if (wire > 0 && !flush_block())
        return 2;
    return status;
}

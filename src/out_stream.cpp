#include "out_stream.h"

#include "message.h"
#include "platform.h"
#include "write_all.h"

namespace out_detail {
stream out;
}  // namespace out_detail
using namespace out_detail;

void out_open()
{
    out = {};
    std::memset(out.buf, ' ', sizeof out.buf);
    std::memset(out.spaces, ' ', sizeof out.spaces);
    out.console = plat_is_console(plat_stdout);
    out.short_way = out.console ? 0 : 2 * out_block;
}

// Writes n bytes to the output handle. The first failure stops all output:
// it is reported, unless the reader has simply gone away.
static bool put(const unsigned char* p, long n)
{
    long r = write_all(plat_stdout, p, n);
    if (r == 0)
        return true;
    out.failed = true;
    out.short_way = 0;
    if (r != plat_gone)
        say("cannot write standard output", plat_reason());
    return false;
}

static bool flush_block()
{
    if (!put(out.buf, out.bytes_out))
        return false;
    std::memset(out.buf, ' ', static_cast<std::size_t>(out.bytes_out));
    out.bytes_out = out.bytes_given = 0;
    return true;
}

// A record has just taken the buffer past 512 bytes as given: the block of
// the first 512 leaves, as it would have when the 513th byte came for it.
// Before that byte stand the line ends of the records before, and none of
// this one's.
bool out_detail::spill()
{
    std::int32_t split = out_block + (out.bytes_out - out.bytes_given - 1);
    if (!put(out.buf, split))
        return false;
    std::int32_t rest = out.bytes_out - split;
    std::memmove(out.buf, out.buf + split, static_cast<std::size_t>(rest));
    std::memset(out.buf + rest, ' ', static_cast<std::size_t>(split));
    out.bytes_out = rest;
    out.bytes_given -= out_block;
    return true;
}

// A console gets every byte at once, by itself.
static bool put_bytewise(const unsigned char* p, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; i++)
        if (!put(p + i, 1))
            return false;
    return true;
}

// Room for up to want more bytes as given. A full block leaves first, only
// now that another byte has come for it; 0 means that write failed.
static std::int32_t room(std::int32_t want)
{
    if (out.bytes_given == out_block && !flush_block())
        return 0;
    std::int32_t k = out_block - out.bytes_given;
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
            std::memcpy(out.buf + out.bytes_out, p, static_cast<std::size_t>(k));
            p += k;
        }
        out.bytes_out += k;
        out.bytes_given += k;
        n -= k;
    }
    return true;
}

// A record that goes to a console, or one too long for the short way,
// taken a block at a time.
bool out_detail::record_long(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    static const unsigned char space = ' ';
    static const unsigned char crlf[] = {'\r', '\n'};
    std::int32_t pad = size - n;
    if (out.failed)
        return false;
    if (out.console) {
        if (!put_bytewise(p, n))
            return false;
        for (; pad > 0; pad--)
            if (!put_bytewise(&space, 1))
                return false;
        return put(crlf, 2);
    }
    if (!append(p, n) || !append(nullptr, pad) || room(1) == 0)
        return false;
    out.buf[out.bytes_out++] = '\r';
    out.buf[out.bytes_out++] = '\n';
    out.bytes_given++;
    return true;
}

int out_close(int status)
{
    if (out.failed)
        return 2;
    if (out.bytes_out > 0 && !flush_block())
        return 2;
    return status;
}

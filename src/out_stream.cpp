#include "out_stream.h"

#include "message.h"
#include "platform.h"
#include "write_all.h"

namespace out_detail {
stream out;
}  // namespace out_detail
using namespace out_detail;

static bool add(const unsigned char* p, std::int32_t n);
static bool add_line_end();
static bool record_to_console(const unsigned char* p, std::int32_t n, std::int32_t size);
static bool put(const unsigned char* p, long n);
[[maybe_unused]] static bool only_spaces_past_records();

void out_open()
{
    out = {};
    std::memset(out.buf, ' ', sizeof out.buf);
    std::memset(out.spaces, ' ', sizeof out.spaces);
    out.console = plat_is_console(plat_stdout);
}

// A block leaves (send_if_over_a_block() says when): the first out_block
// counted bytes of buf, each LF among them with its CR. line_ends_past is
// how many line ends in buf lie past those bytes: 1 when a record just
// finished reaches past them, 0 while a long record's content is still
// being added. Every other line end in buf lies within them, as only the
// last record can reach past.
bool out_detail::send_block(std::int32_t line_ends_past)
{
    assert(out.counted > out_block && out.counted <= fast_counted_max);
    assert(only_spaces_past_records());
    std::int32_t bytes_out = out_block + (out.bytes - out.counted) - line_ends_past;
    if (!put(out.buf, bytes_out))
        return false;
    std::int32_t rest = out.bytes - bytes_out;
    std::memmove(out.buf, out.buf + bytes_out, static_cast<std::size_t>(rest));
    std::memset(out.buf + rest, ' ', static_cast<std::size_t>(bytes_out));
    out.bytes = rest;
    out.counted -= out_block;
    return true;
}

// Whether every byte past the records is a space, as padding needs. Checked
// only by the builds that keep assertions.
[[maybe_unused]] static bool only_spaces_past_records()
{
    for (std::int32_t i = out.bytes; i < buf_size; i++)
        if (out.buf[i] != ' ')
            return false;
    return true;
}

// A record that goes to a console, or one too long for the fast way.
bool out_detail::record_slow(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    if (out.console)
        return record_to_console(p, n, size);
    return add(p, n) && add(nullptr, size - n) && add_line_end();
}

// Adds n bytes of a record, none of them an LF: p's, or spaces when p is
// null (they are there already). At most a block at a time, so that one
// block leaving always brings buf back within a block.
static bool add(const unsigned char* p, std::int32_t n)
{
    while (n > 0) {
        std::int32_t k = n < out_block ? n : out_block;
        if (p) {
            std::memcpy(out.buf + out.bytes, p, static_cast<std::size_t>(k));
            p += k;
        }
        out.bytes += k;
        out.counted += k;
        n -= k;
        if (!send_if_over_a_block(out.counted, 0))
            return false;
    }
    return true;
}

static bool add_line_end()
{
    out.buf[out.bytes] = '\r';
    out.buf[out.bytes + 1] = '\n';
    out.bytes += 2;
    out.counted += 1;
    return send_if_over_a_block(out.counted, 1);
}

// A console gets each byte at once, in a write of its own, and each line
// end as one write of CR LF.
static bool record_to_console(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    static const unsigned char space = ' ';
    static const unsigned char crlf[] = {'\r', '\n'};
    for (std::int32_t i = 0; i < n; i++)
        if (!put(p + i, 1))
            return false;
    for (std::int32_t i = n; i < size; i++)
        if (!put(&space, 1))
            return false;
    return put(crlf, 2);
}

int out_close(int status)
{
    if (out.failed)
        return 2;
    if (out.bytes > 0 && !put(out.buf, out.bytes))
        return 2;
    return status;
}

// Writes n bytes to the output handle. The first failure stops all output:
// it is reported, unless the reader has simply gone away.
static bool put(const unsigned char* p, long n)
{
    write_result r = write_all(plat_stdout, p, n);
    if (r == write_result::done)
        return true;
    out.failed = true;
    if (r != write_result::gone)
        say("cannot write standard output", plat_reason());
    return false;
}

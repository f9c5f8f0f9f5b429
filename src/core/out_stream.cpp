#include "out_stream.h"

#include "message.h"
#include "seam.h"

namespace out_detail {
stream out;
}  // namespace out_detail
using namespace out_detail;

static void count_records();
static bool send_due_blocks();
static std::int32_t line_ends_below(std::int32_t counted);
[[maybe_unused]] static std::int32_t held_without_crs();
static bool add(const unsigned char* p, std::int32_t n);
static bool add_line_end();
static bool record_to_console(const unsigned char* p, std::int32_t n, std::int32_t size);
static inline bool put(const unsigned char* p, long n);

void out_open()
{
    out = {};
    out.line_end = -1;
    std::memset(out.spaces, ' ', sizeof out.spaces);
    out.console = seam_is_console(plat_stdout);
}

// Between records, what is held ends with a record's LF.
bool out_send_blocks()
{
    // As the input's before_read, this ends the text when a write has
    // failed, here or before; out_close() then gives the run its status.
    if (out.failed)
        return false;
    count_records();
    out.line_end = out.counted - 1;
    if (out.counted <= out_block)
        return true;
    return send_due_blocks();
}

// Counts the records made the fast way: each is size bytes and a line
// end, a CR and an LF of which only the LF counts. Counting them here,
// before blocks are sent (before each read, and where the slow way or the
// close sends them), rather than as each is made, takes four instructions
// from every record: 1.6% fewer in all (callgrind, W=80, bench/corpus.py
// mixed). size is set by then: the first record goes the slow way
// (fast_end starts at 0), which sets it.
static void count_records()
{
    // Unsigned, as a size of up to INT32_MAX and its line end do not fit
    // in an int32_t.
    auto made = static_cast<std::uint32_t>(out.bytes - out.counted_to);
    if (made == 0)
        return;
    assert(made % (static_cast<std::uint32_t>(out.size) + 2) == 0);
    out.counted += static_cast<std::int32_t>(made / (static_cast<std::uint32_t>(out.size) + 2) *
                                             (static_cast<std::uint32_t>(out.size) + 1));
    out.counted_to = out.bytes;
    assert(out.counted == held_without_crs());
}

// The bytes held without the line ends' CRs, counted one by one: what
// counted must say once every record is counted. Checked only by the builds
// that keep assertions.
[[maybe_unused]] static std::int32_t held_without_crs()
{
    std::int32_t n = 0;
    for (std::int32_t i = out.start; i < out.bytes; i++)
        n += out.buf[i] != '\r';
    return n;
}

// The one rule for when a block leaves: once more than out_block counted
// bytes are held. Each block's length is its out_block counted bytes and
// the CRs of the LFs among them, which the records' fixed size places.
static bool send_due_blocks()
{
    std::int32_t blocks = out.counted > out_block ? (out.counted - 1) / out_block : 0;
    std::int32_t from = out.start;
    for (std::int32_t k = 1; k <= blocks; k++) {
        std::int32_t to = out.start + k * out_block + line_ends_below(k * out_block);
        if (!put(out.buf + from, to - from))
            return false;
        from = to;
    }
    out.start = from;
    out.counted -= blocks * out_block;
    out.line_end -= blocks * out_block;
    if (out.start > buf_size / 2) {
        std::memmove(out.buf, out.buf + out.start, static_cast<std::size_t>(out.bytes - out.start));
        out.bytes -= out.start;
        out.counted_to -= out.start;
        out.start = 0;
    }
    return true;
}

// How many LFs lie among the first `counted` counted bytes held. They are
// the last one, line_end, and those a record's size and line end apart
// before it.
static std::int32_t line_ends_below(std::int32_t counted)
{
    if (out.line_end < 0)
        return 0;
    // Unsigned, as a size of up to INT32_MAX and its line end do not fit
    // in an int32_t, and so that a 32-bit processor divides in one go.
    std::uint32_t apart = static_cast<std::uint32_t>(out.size) + 1;
    auto last = static_cast<std::uint32_t>(out.line_end < counted ? out.line_end : counted - 1);
    std::uint32_t first = static_cast<std::uint32_t>(out.line_end) % apart;
    return last < first ? 0 : static_cast<std::int32_t>((last - first) / apart + 1);
}

// A record that goes to a console, or one that does not fit the fast way
// until the blocks due are sent, or not even then: that one is added a
// block at a time.
bool out_detail::record_slow(const unsigned char* p, std::int32_t n, std::int32_t size, std::int32_t moves)
{
    if (out.console)
        return record_to_console(p, n, size);
    out.size = size;
    out.fast_end = fast_bytes_max;
    if (!out_send_blocks())
        return false;
    // With the blocks sent, it may fit the fast way now.
    if (static_cast<std::uint32_t>(out.bytes) + static_cast<std::uint32_t>(size) + 2 <= out.fast_end)
        return out_record(p, n, size, moves);
    return add(p, n) && add(nullptr, size - n) && add_line_end();
}

// Adds n bytes of a record, none of them an LF: p's, or spaces when p is
// null. At most a block at a time, so that sending the blocks due always
// brings what is held back within a block.
static bool add(const unsigned char* p, std::int32_t n)
{
    while (n > 0) {
        std::int32_t k = n < out_block ? n : out_block;
        if (p) {
            std::memcpy(out.buf + out.bytes, p, static_cast<std::size_t>(k));
            p += k;
        } else {
            std::memset(out.buf + out.bytes, ' ', static_cast<std::size_t>(k));
        }
        out.bytes += k;
        out.counted += k;
        out.counted_to = out.bytes;
        n -= k;
        if (!send_due_blocks())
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
    out.counted_to = out.bytes;
    out.line_end = out.counted - 1;
    return send_due_blocks();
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
    // A write that failed in the blocks sent before a read ended the text
    // as if the input had (out_send_blocks()), so status says nothing of
    // it: the failure's 2 is given here.
    if (!out_send_blocks())
        return 2;
    if (out.bytes > out.start && !put(out.buf + out.start, out.bytes - out.start))
        return 2;
    return status;
}

// Writes n bytes to the output handle. The first failure stops all output:
// it is reported, unless the reader has simply gone away. Inline, as the
// calls' test for a table handed to the run (seam.h) leaves it too big for
// the compiler to take into send_due_blocks() unasked: 0.7% more
// instructions a byte on mixed lines at W=80 (callgrind).
static inline bool put(const unsigned char* p, long n)
{
    write_result r = write_all(seam_write, plat_stdout, p, n);
    if (r == write_result::done)
        return true;
    out.failed = true;
    if (r != write_result::gone)
        say("cannot write standard output", seam_reason());
    return false;
}

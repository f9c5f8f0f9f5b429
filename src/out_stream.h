// The text-mode output stream: every LF leaves as CR LF; to a console at
// once, each byte in a write of its own and each line end as one write of
// CR LF; elsewhere in blocks of 512 bytes, counted before the CRs are
// added, the rest when closed. It takes a record at a time rather
// than a byte at a time; what reaches the handle is the same. A failure is
// reported on the error handle once, where it happens, unless the reader
// has simply gone away.
#pragma once

#include "read_past.h"

#include <cassert>
#include <cstdint>
#include <cstring>

constexpr int out_block = 512;
// A record up to this wide is made by sixteen-byte moves, as many as its
// width needs whatever its content, so that its making takes no branch on
// the line's length. Those moves read as far past p as the width: no
// further than read_past.
constexpr int out_narrow = read_past;

// Sets the stream up afresh; looks at the output handle.
void out_open();

// Writes one record: the n bytes at p (none of them an LF), spaces up to
// size bytes (0 <= n <= size) and the line end. read_past bytes at p
// must be readable, whatever n. False when writing out has failed; no
// record may follow then.
inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size);

// Writes out what is left. Returns status, or 2 when writing out failed,
// then or before.
int out_close(int status);

// Writing records is the program's hot path, so its common case is inline,
// as putc is in C's stdio; what follows is the stream's own business.
namespace out_detail {
// A record goes the fast way (made in buf in one go) while the counted
// bytes after it stay within this: as they were within one block before
// it, one block leaving then always brings them back within one block.
constexpr int fast_counted_max = 2 * out_block;
constexpr int buf_size = 4 * out_block;
// Before a record, buf holds at most out_block counted bytes and as many
// CRs. The fast way's moves reach at most 2 * out_narrow bytes past that;
// its record ends within fast_counted_max counted bytes, plus a CR for each
// line end; the slow way adds at most a block, then a line end.
static_assert(2 * out_block + 2 * out_narrow <= buf_size);
static_assert(out_block + fast_counted_max + 1 <= buf_size);
static_assert(3 * out_block + 2 <= buf_size);

struct stream {
    // Records as they will go out, each line end already CR LF. Every byte
    // past them is a space, so that padding costs nothing.
    unsigned char buf[buf_size];
    std::int32_t bytes;    // bytes in buf, the CRs of the line ends among them
    std::int32_t counted;  // the same without those CRs: what a block counts
    bool console;          // every byte goes out at once, as record_slow() writes it
    bool failed;           // a write has failed: nothing more goes out
    // Sixteen spaces, set at open. Held here rather than as a constant so
    // that the compiler keeps a record's padding as a few moves and does
    // not turn it into a call.
    unsigned char spaces[16];
};
extern stream out;

bool record_slow(const unsigned char* p, std::int32_t n, std::int32_t size);
bool send_block(std::int32_t line_ends_past);

// The one rule for when a block leaves: once buf holds more than out_block
// counted bytes. counted is what buf holds now; send_block() says what
// line_ends_past is.
inline bool send_if_over_a_block(std::int32_t counted, std::int32_t line_ends_past)
{
    return counted <= out_block || send_block(line_ends_past);
}
}  // namespace out_detail

[[gnu::always_inline]] inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    using namespace out_detail;
    // The stream's state is read once, before the record's bytes are
    // stored: a store of bytes may touch anything, as far as the compiler
    // knows, and would make it read the state again.
    std::int32_t bytes = out.bytes;
    std::int32_t counted = out.counted;
    assert(0 <= n && n <= size && !out.failed);
    assert(counted <= out_block && bytes <= 2 * counted);
    // The counted bytes after this record. size may be as wide as any
    // width, and counted is at most a block: unsigned, the sum cannot
    // overflow.
    std::uint32_t after = static_cast<std::uint32_t>(counted) + static_cast<std::uint32_t>(size) + 1;
    if (out.console || after > fast_counted_max)
        return record_slow(p, n, size);
    unsigned char* to = out.buf + bytes;
    unsigned char spaces[16];
    std::memcpy(spaces, out.spaces, 16);
    if (size <= 16 || (size > out_narrow && n <= 16)) {
        // A narrow record, or a short line in a wide one: sixteen bytes of
        // p, then sixteen spaces from n on, over what came past n; what
        // lies past the record was spaces already.
        std::memcpy(to, p, 16);
        std::memcpy(to + n, spaces, 16);
    } else if (size <= out_narrow) {
        // The same with as many moves as the width needs, whatever n is.
        // Unrolled whole (16 = out_narrow / 16, the most moves a loop
        // makes), each loop is a row of moves and compares with no jump
        // back: 12% fewer instructions a byte at W=80, 13% at W=200.
        static_assert(out_narrow / 16 == 16);
#pragma GCC unroll 16
        for (std::int32_t i = 0; i < size; i += 16)
            std::memcpy(to + i, p + i, 16);
#pragma GCC unroll 16
        for (std::int32_t i = 0; i < size; i += 16)
            std::memcpy(to + n + i, spaces, 16);
    } else {
        std::memcpy(to, p, static_cast<std::size_t>(n));
    }
    to[size] = '\r';
    to[size + 1] = '\n';
    out.bytes = bytes + size + 2;
    out.counted = static_cast<std::int32_t>(after);
    return send_if_over_a_block(static_cast<std::int32_t>(after), 1);
}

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

// A width's class: the sixteen-byte moves that make a record of that
// width, or 0 for a record wider than out_narrow (or of width 0), which is
// made by copying and padding its own length.
constexpr std::int32_t out_moves(std::int32_t size)
{
    return size <= out_narrow ? (size + 15) / 16 : 0;
}

// Sets the stream up afresh; looks at the output handle.
void out_open();

// Writes one record: the n bytes at p (none of them an LF), spaces up to
// size bytes (0 <= n <= size) and the line end. Every record of a run has
// the same size. read_past bytes at p must be readable, whatever n. moves
// is out_moves(size): a caller that knows it when compiling gets a record
// made with no test on the width. False when writing out has failed; no
// record may follow then.
inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size,
                       std::int32_t moves);

// Sends every block that is due: each time more than out_block counted
// bytes are held, the first out_block of them, each LF among them with its
// CR. Records are made in a row and their blocks sent here, before the
// input is read again, so that the writes and reads come in the same order
// as if each block had left as soon as it was due. False when writing out
// has failed.
bool out_send_blocks();

// Writes out what is left: the blocks due, then the rest in one write.
// Returns status, or 2 when writing out failed, then or before.
int out_close(int status);

// Writing records is the program's hot path, so its common case is inline,
// as putc is in C's stdio; what follows is the stream's own business.
namespace out_detail {
// Blocks sent before reads rather than as each record fills one leave each
// record one test, and no block a refill of spaces and a move: with the
// lines found and the records made as now, a third fewer mispredictions a
// line (cachegrind, W=80, bench/corpus.py mixed).
// buf is used from start on and moved back once start passes its middle;
// a record goes the fast way (made in buf in one go) when it ends within
// fast_bytes_max, where the fast way's moves, which reach up to
// 2 * out_narrow bytes past a narrow record's start, still fit.
constexpr int buf_size = 32 * out_block;
constexpr int fast_bytes_max = buf_size - 2 * out_narrow;
// The slow way adds a block at a time to what is held, no more than a
// block's counted bytes and as many CRs after blocks are sent, from the
// middle at the most.
static_assert(buf_size / 2 + 3 * out_block + 2 <= buf_size);

struct stream {
    // Records as they will go out, each line end already CR LF, from
    // buf[start] to buf[bytes]. Every record is written whole, its padding
    // included: what lies past the records is never looked at.
    unsigned char buf[buf_size];
    std::int32_t start, bytes;
    // The bytes from start without the line ends' CRs, which is what
    // blocks count, up to buf[counted_to]: the records the fast way makes
    // past it are counted in one go, before blocks are sent.
    std::int32_t counted, counted_to;
    // Where the last LF is among those counted bytes, negative when none
    // is: set as blocks are sent, when what is held ends with a record's
    // LF, and by the slow way; the fast way leaves it be.
    std::int32_t line_end;
    std::int32_t size;      // the size of the records, the same for all
    // Where the records made the fast way must end: fast_bytes_max, or 0
    // for a console and before the first record, so that one test sends
    // every record to record_slow(), and the first, which sets size.
    std::uint32_t fast_end;
    bool console;           // every byte goes out at once, as record_slow() writes it
    bool failed;            // a write has failed: nothing more goes out
    // Sixteen spaces, set at open. Held here rather than as a constant so
    // that the compiler keeps a record's padding as a few moves and does
    // not turn it into a call.
    unsigned char spaces[16];
};
extern stream out;

bool record_slow(const unsigned char* p, std::int32_t n, std::int32_t size, std::int32_t moves);

// Makes the record at to, in buf, where it fits. With moves > 0 (narrow),
// moves sixteen-byte moves of p, then as many of spaces from n on, over
// what came past n. With moves known when compiling (the filter makes one
// loop for each class), these are rows of moves with no test at all: a
// seventh fewer instructions, and widths of 129 to 256 no longer cost
// more a byte than 257 (callgrind, W=80 and bench/work.sh's widths,
// bench/corpus.py mixed).
[[gnu::always_inline]] inline void make_record(unsigned char* to, const unsigned char* p, std::int32_t n,
                                               std::int32_t size, std::int32_t moves,
                                               const unsigned char* sixteen_spaces)
{
    if (moves > 0) {
        unsigned char spaces[16];
        std::memcpy(spaces, sixteen_spaces, 16);
        static_assert(out_narrow / 16 == 16);
#pragma GCC unroll 16
        for (std::int32_t i = 0; i < moves; i++)
            std::memcpy(to + 16 * i, p + 16 * i, 16);
#pragma GCC unroll 16
        for (std::int32_t i = 0; i < moves; i++)
            std::memcpy(to + n + 16 * i, spaces, 16);
    } else {
        std::memcpy(to, p, static_cast<std::size_t>(n));
        std::memset(to + n, ' ', static_cast<std::size_t>(size - n));
    }
    to[size] = '\r';
    to[size + 1] = '\n';
}
}  // namespace out_detail

// Records made in a row, the way most are: the caller holds where the
// next goes, where the fast way ends and the spaces in a local from
// out_records_from(), so that they are not loaded and stored again for
// each record, and gives it back by out_records_to() before anything else
// is done to the stream (out_send_blocks(), out_close(), a read, whose
// before_read sends blocks). 3.6% fewer instructions a byte than loading
// them for each record (callgrind, W=4, bench/corpus.py cobol).
struct out_place {
    std::uint32_t bytes, fast_end;
    // out.spaces, held with them, so that it is not read again for each
    // record either.
    unsigned char spaces[16];
};

inline out_place out_records_from()
{
    using namespace out_detail;
    out_place at = {static_cast<std::uint32_t>(out.bytes), out.fast_end, {}};
    std::memcpy(at.spaces, out.spaces, sizeof at.spaces);
    return at;
}

inline void out_records_to(out_place at)
{
    out_detail::out.bytes = static_cast<std::int32_t>(at.bytes);
}

// out_record() at the place held.
[[gnu::always_inline]] inline bool out_record_at(out_place* at, const unsigned char* p, std::int32_t n,
                                                 std::int32_t size, std::int32_t moves)
{
    using namespace out_detail;
    assert(0 <= n && n <= size && !out.failed && moves == out_moves(size));
    // size may be as wide as any width, and bytes is within buf: unsigned,
    // the sum cannot overflow.
    std::uint32_t after = at->bytes + static_cast<std::uint32_t>(size) + 2;
    if (after > at->fast_end) {
        out_records_to(*at);
        bool done = record_slow(p, n, size, moves);
        *at = out_records_from();
        return done;
    }
    make_record(out.buf + at->bytes, p, n, size, moves, at->spaces);
    at->bytes = after;
    return true;
}

[[gnu::always_inline]] inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size,
                                              std::int32_t moves)
{
    using namespace out_detail;
    // The stream's state is read once, before the record's bytes are
    // stored: a store of bytes may touch anything, as far as the compiler
    // knows, and would make it read the state again.
    std::int32_t bytes = out.bytes;
    assert(0 <= n && n <= size && !out.failed && moves == out_moves(size));
    std::uint32_t after = static_cast<std::uint32_t>(bytes) + static_cast<std::uint32_t>(size) + 2;
    if (after > out.fast_end)
        return record_slow(p, n, size, moves);
    make_record(out.buf + bytes, p, n, size, moves, out.spaces);
    out.bytes = static_cast<std::int32_t>(after);
    return true;
}

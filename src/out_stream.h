// The text-mode output stream: every LF leaves as CR LF; to a console at
// once, byte by byte; elsewhere in blocks of 512 bytes (counted before the
// CRs are added), the rest when closed. It takes a record at a time rather
// than a byte at a time; what reaches the handle is the same. A failure is
// reported on the error handle once, where it happens, unless the reader
// has simply gone away.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int out_block = 512;
// A record up to this wide is made by sixteen-byte moves, as many as its
// width needs whatever its content, so that its making takes no branch on
// the line's length.
constexpr int out_narrow = 256;

// Sets the stream up afresh; looks at the output handle.
void out_open();

// Writes one record: the n bytes at p (none of them an LF), spaces up to
// size bytes (0 <= n <= size) and the line end. out_narrow bytes at p
// must be readable, whatever n. False once writing out has failed.
inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size);

// Writes out what is left. Returns status, or 2 when writing out failed,
// then or before.
int out_close(int status);

// Writing records is the program's hot path, so its common case is inline,
// as putc is in C's stdio; what follows is the stream's own business.
namespace out_detail {
struct stream {
    // Records as they will go out, each line end already CR LF. The room
    // for two blocks lets a record that crosses from one block into the
    // next be written whole. Every byte past the records is a space, so
    // that padding costs nothing.
    unsigned char buf[4 * out_block];
    std::int32_t bytes_out;    // bytes in buf, as they will go out, CRs of the line ends among them
    std::int32_t bytes_given;  // the same without those CRs, as the blocks count: 512 at most between records
    // How far bytes_given may go by the short way: 2 * 512 for a file or a
    // pipe, 0 for a console or after a failure.
    std::int32_t short_way;
    bool console;
    bool failed;
    // Sixteen spaces, set at open. Held here rather than as a constant so
    // that the compiler keeps a record's padding as a few moves and does
    // not turn it into a call.
    unsigned char spaces[16];
};
extern stream out;

bool record_long(const unsigned char* p, std::int32_t n, std::int32_t size);
bool spill();
}  // namespace out_detail

inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    using namespace out_detail;
    // The stream's state is read once, before the record's bytes are
    // stored: a store of bytes may touch anything, as far as the compiler
    // knows, and would make it read the state again.
    std::int32_t bytes_out = out.bytes_out;
    std::int32_t bytes_given = out.bytes_given;
    if (size >= out.short_way - bytes_given)
        return record_long(p, n, size);
    unsigned char* to = out.buf + bytes_out;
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
        for (std::int32_t i = 0; i < size; i += 16)
            std::memcpy(to + i, p + i, 16);
        for (std::int32_t i = 0; i < size; i += 16)
            std::memcpy(to + n + i, spaces, 16);
    } else {
        std::memcpy(to, p, static_cast<std::size_t>(n));
    }
    to[size] = '\r';
    to[size + 1] = '\n';
    out.bytes_out = bytes_out + size + 2;
    out.bytes_given = bytes_given + size + 1;
    return bytes_given + size + 1 <= out_block || spill();
}

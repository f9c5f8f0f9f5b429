// Text-mode standard streams. Input: every CR removed, a Ctrl-Z ends the
// text for good, read in requests of 512 bytes. Output: every LF leaves as
// CR LF; to a console at once, byte by byte; elsewhere in blocks of 512
// bytes (counted before the CRs are added), the rest when closed.
// Both hand over runs of bytes rather than single ones; what reaches the
// handles is the same as byte by byte.
// A failure is reported on the error handle once, where it happens.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int stream_block = 512;
// How many bytes of a run the next one can carry in front of it.
constexpr int stream_carry = 512;

// Sets both streams up afresh; looks at the output handle, reads nothing.
void streams_open();

// Flushes the output. Returns status, or 2 when the flush failed.
int streams_close(int status);

// The next run of text: the last carry (<= stream_carry) bytes of the run
// before, then all that one refill delivered. Returns how many bytes stand
// at *p (valid until the next call), or 0 at the end of the text or after a
// read error.
int in_next(const unsigned char** p, int carry);
// True once a read has failed.
bool in_failed();

// Writes one line: the n bytes at p (none of them an LF), pad >= 0 spaces
// and the line end. False once writing out has failed.
inline bool out_line(const unsigned char* p, std::int32_t n, std::int32_t pad);

// Writing a line is the program's hot path, so its common case is inline,
// as putc is in C's stdio; what follows is the stream's own business.
namespace out_state {
// Lines as they will go out, each LF already as CR LF, counted as given,
// before the CRs: blocks are of 512 bytes as given. The room for two blocks
// lets a line that crosses from one block into the next be written whole.
// Every byte past the lines is a space, so that padding costs nothing.
extern unsigned char buf[4 * stream_block];
extern std::int32_t wire;   // bytes in buf; wire - count is the LFs among them
extern std::int32_t count;  // the same bytes as given; 512 at most between lines
extern std::int32_t limit;  // 2 * 512 while lines may take the short way, else 0
}  // namespace out_state

bool out_line_long(const unsigned char* p, std::int32_t n, std::int32_t pad);
bool out_spill();

inline bool out_line(const unsigned char* p, std::int32_t n, std::int32_t pad)
{
    using namespace out_state;
    if (std::int64_t{count} + n + pad >= limit)
        return out_line_long(p, n, pad);
    unsigned char* to = buf + wire;
    std::memcpy(to, p, static_cast<std::size_t>(n));
    to[n + pad] = '\r';
    to[n + pad + 1] = '\n';
    wire += n + pad + 2;
    count += n + pad + 1;
    return count <= stream_block || out_spill();
}

// One line on the error handle: "fixrec: what" or "fixrec: what: reason".
void say(const char* what, const char* reason);

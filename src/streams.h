// Text-mode standard streams. Input: every CR removed, a Ctrl-Z ends the
// text for good, read in requests of 512 bytes. Output: every LF leaves as
// CR LF; to a console at once, byte by byte; elsewhere in blocks of 512
// bytes (counted before the CRs are added), the rest when closed.
// Input is handed over a line at a time, output taken a record at a time,
// rather than byte by byte; what reaches the handles is the same.
// A failure is reported on the error handle once, where it happens.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int stream_block = 512;
// How many bytes of an unfinished line are moved to the front of the next
// read, so that the line comes out whole; a longer one comes in pieces.
constexpr int stream_carry = 512;

// Sets both streams up afresh; looks at the output handle, reads nothing.
void streams_open();

// Flushes the output. Returns status, or 2 when the flush failed.
int streams_close(int status);

// Takes the next line when the text at hand holds it whole: sets *p (valid
// until the next take), *n (its length, its CRs dropped, without its LF)
// and *zero (whether a zero byte stands in it). False when none is whole.
inline bool in_line(const unsigned char** p, std::int32_t* n, bool* zero);
// Answers in_line's false: reads more text and returns in_again; or, when
// the text at hand is too long to be a whole line or no more will come,
// hands it over as a piece of a line, its CRs dropped: sets *p and *zero as
// in_line does and returns its length; or returns -1 at the end of the text
// (or after a read error).
std::int32_t in_piece(const unsigned char** p, bool* zero);
constexpr std::int32_t in_again = -2;
// True once a read has failed.
bool in_failed();

// Writes one record: the n bytes at p (none of them an LF), spaces up to
// size bytes (0 <= n <= size) and the line end. False once writing out has
// failed.
inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size);

// Taking lines and writing records are the program's hot path, so their
// common cases are inline, as getc and putc are in C's stdio; what follows
// is the streams' own business.
namespace in_state {
// The text read and not yet handed over is at..end, in text. A CR stays in
// it until the line that holds it is taken: most stand just before an LF,
// where dropping one costs nothing.
extern unsigned char text[stream_carry + stream_block];
extern unsigned char* at;
extern unsigned char* end;
extern unsigned char* cr;    // the first CR in at..end, or end
extern unsigned char* zero;  // the first zero byte in at..end, or end
}  // namespace in_state

std::int32_t in_drop_cr(unsigned char* p, std::int32_t n, unsigned char* first);

// The first c in from..end, or end.
inline unsigned char* in_find(unsigned char* from, unsigned char c)
{
    auto* found = static_cast<unsigned char*>(std::memchr(from, c, static_cast<std::size_t>(in_state::end - from)));
    return found ? found : in_state::end;
}

inline bool in_line(const unsigned char** p, std::int32_t* n, bool* zero)
{
    using namespace in_state;
    auto* lf = static_cast<unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (!lf)
        return false;
    unsigned char* line = at;
    *p = line;
    *n = static_cast<std::int32_t>(lf - line);
    *zero = in_state::zero < lf;
    at = lf + 1;
    if (*zero)
        in_state::zero = in_find(at, 0);
    if (cr < lf) {
        *n = lf - cr == 1 ? *n - 1 : in_drop_cr(line, *n, cr);
        cr = in_find(at, '\r');
    }
    return true;
}

namespace out_state {
// Records as they will go out, each line end already CR LF, counted as
// given, without the CRs of the line ends: blocks are of 512 bytes as
// given. The room for two blocks lets a record that crosses from one block
// into the next be written whole. Every byte past the records is a space,
// so that padding costs nothing.
extern unsigned char buf[4 * stream_block];
extern std::int32_t wire;   // bytes in buf; wire - count is the line ends among them
extern std::int32_t count;  // the same bytes as given; 512 at most between records
extern std::int32_t limit;  // 2 * 512 while records may take the short way, else 0
}  // namespace out_state

bool out_record_long(const unsigned char* p, std::int32_t n, std::int32_t size);
bool out_spill();

inline bool out_record(const unsigned char* p, std::int32_t n, std::int32_t size)
{
    using namespace out_state;
    if (size >= limit - count)
        return out_record_long(p, n, size);
    unsigned char* to = buf + wire;
    std::memcpy(to, p, static_cast<std::size_t>(n));
    to[size] = '\r';
    to[size + 1] = '\n';
    wire += size + 2;
    count += size + 1;
    return count <= stream_block || out_spill();
}

// One line on the error handle: "fixrec: what" or "fixrec: what: reason".
void say(const char* what, const char* reason);

/*
 * Expands tabs in a byte stream that comes in pieces, into output buffers of any size.
 * expand_open() must come first; expand_bytes() then carries the column and the spaces still owed
 * from call to call in one static state, so one file is expanded at a time.
 */
#include "check_expand.h"

#include <cassert>
#include <cstring>

constexpr unsigned char tab = '\t';
constexpr unsigned char backspace = '\b';
constexpr unsigned char lf = '\n';

struct expand_state {
    std::int32_t every;
    std::uint64_t column;  // of the next byte, from 0
    // A tab's spaces that the last call had no room for; column is past them.
    std::int32_t spaces_owed;
};
static expand_state ex;

void expand_open(std::int32_t every)
{
    assert(every >= 1 && every <= expand_every_max);
    ex = {};
    ex.every = every;
}

std::size_t expand_bytes(const unsigned char** from, const unsigned char* end, unsigned char* to, std::size_t room)
{
    std::size_t put = 0;
    const unsigned char* p = *from;
    for (;;) {
        std::size_t owed = static_cast<std::size_t>(ex.spaces_owed);
        std::size_t k = owed < room - put ? owed : room - put;
        std::memset(to + put, ' ', k);
        put += k;
        ex.spaces_owed -= static_cast<std::int32_t>(k);
        // Spaces still owed here mean that the room is used up; taking another byte first would
        // put it ahead of them.
        if (ex.spaces_owed > 0 || p == end || put == room)
            break;
        // Most bytes are none of the three: runs of them are copied whole.
        const unsigned char* q = p;
        std::size_t most = room - put < static_cast<std::size_t>(end - p) ? room - put : static_cast<std::size_t>(end - p);
        while (q < p + most && *q != tab && *q != backspace && *q != lf)
            q++;
        std::memcpy(to + put, p, static_cast<std::size_t>(q - p));
        put += static_cast<std::size_t>(q - p);
        ex.column += static_cast<std::uint64_t>(q - p);
        p = q;
        if (p == end || put == room)
            break;
        unsigned char c = *p++;
        if (c == tab) {
            // From 1 to every, never 0: with every 8, column 13 gives 8 - 5 = 3, and column 16
            // gives 8 - 0 = 8.
            auto step = static_cast<std::int32_t>(static_cast<std::uint64_t>(ex.every) - ex.column % static_cast<std::uint64_t>(ex.every));
            ex.column += static_cast<std::uint64_t>(step);
            ex.spaces_owed = step;
            continue;
        }
        to[put++] = c;
        // At column 0 a backspace subtracts 0, so the unsigned column cannot wrap.
        if (c == lf)
            ex.column = 0;
        else
            ex.column -= ex.column > 0;
    }
    *from = p;
    return put;
}

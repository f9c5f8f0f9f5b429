// Tabs turned into spaces as `expand -t N` turns them, for --expand-tabs:
// the file is judged and converted as that command's output would be.
// Columns count bytes from 0 at each line's start: a tab moves to the next
// multiple of N, always by one space at least; a backspace moves one back,
// unless at 0; an LF starts again at 0; every other byte, a CR too, moves
// one on. The bytes come in any pieces; what a piece leaves unsaid, the
// spaces of a tab that did not fit, is said by the next call.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest N: tab stops further apart than this are no layout anyone
// keeps, and a tab then stays a few hundred bytes at most.
constexpr std::int32_t expand_every_max = 1000;

// A new file, tabs every `every` bytes (1 to expand_every_max).
void expand_open(std::int32_t every);

// Puts the text of *from up to end, tabs expanded, into to[0, room), as
// much as fits, and moves *from past what it took. Returns how many bytes
// it put: 0 only when room is 0, or when nothing is left to put, neither
// input nor the spaces of a tab.
std::size_t expand_bytes(const unsigned char** from, const unsigned char* end, unsigned char* to, std::size_t room);

// The bytes that the text rules turn on, named once for fixrec and for
// fixrec-check, which reports where those rules lose or change text:
// - a line ends at its LF;
// - every CR is dropped, wherever it stands, so a CR LF is a line end;
// - a Ctrl-Z ends the text for good: nothing after it is read;
// - a zero byte ends a line's content, and the rest of its record is spaces;
// - a last line without its LF gives no record.
// Every one of them is below 32, so the classifier (classify.h) finds them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

constexpr unsigned char text_lf = '\n';
constexpr unsigned char text_cr = '\r';
constexpr unsigned char text_ctrl_z = 26;
constexpr unsigned char text_zero = 0;
// CR LF as its two bytes read together, in the processor's byte order.
constexpr std::uint16_t text_crlf16 =
    std::endian::native == std::endian::little ? text_lf << 8 | text_cr : text_cr << 8 | text_lf;

// The control bytes that no rule acts on: a tab, a form feed, ESC and the
// rest below 32 but the four above. They are text, like a letter. A table
// rather than tests, so that asking costs one load.
inline constexpr std::array<bool, 256> text_passes_ctl = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 32; b++)
        t[static_cast<unsigned>(b)] = b != text_lf && b != text_cr && b != text_ctrl_z && b != text_zero;
    return t;
}();

// How a fuzz input is laid out: five bytes that choose the run, then the
// bytes of standard input.
//   0-1  the width: with byte 1 at 255, 10200 + byte 0 (around the end of
//        the fixed line buffer); with byte 1 at 254, 20400 + 128 * byte 0
//        (up to 53040: a line that wide grows the heap buffer a second
//        time); else (bytes 0-1 as a little-endian number % 700) - 50.
//        The wide ones are kept rare: their records are large.
//   2-3  two read sizes, 1 + byte % 512 each, taken in turn
//   4    bit 0: output to a console; bits 1-7: most bytes a write takes (0: all)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct fuzz_run {
    std::int32_t width;
    std::size_t read_a, read_b;
    bool console;
    std::size_t write_chunk;
    std::string input;
};

constexpr std::size_t fuzz_header = 5;

inline fuzz_run fuzz_decode(const std::uint8_t* d, std::size_t n)
{
    fuzz_run r;
    unsigned code = d[0] | d[1] << 8;
    if (d[1] == 255)
        r.width = 10200 + d[0];
    else if (d[1] == 254)
        r.width = 20400 + 128 * d[0];
    else
        r.width = static_cast<std::int32_t>(code % 700) - 50;
    r.read_a = 1 + d[2] % 512u;
    r.read_b = 1 + d[3] % 512u;
    r.console = d[4] & 1;
    r.write_chunk = d[4] >> 1;
    r.input.assign(reinterpret_cast<const char*>(d + fuzz_header), n - fuzz_header);
    return r;
}

// The header for a width, with whole reads and writes; a width beyond what
// the layout holds becomes the nearest one with the same records for short
// lines, or the widest.
inline std::string fuzz_encode(std::int64_t width, const std::string& input)
{
    unsigned code;
    if (width >= 20400)
        code = 0xfe00 | static_cast<unsigned>(width > 53040 ? 255 : (width - 20400) / 128);
    else if (width >= 10200)
        code = 0xff00 | static_cast<unsigned>(width > 10455 ? 255 : width - 10200);
    else
        code = static_cast<unsigned>((width < -50 ? -50 : width > 649 ? 649 : width) + 50);
    std::string h = {static_cast<char>(code & 0xff), static_cast<char>(code >> 8), '\xff', '\xff', '\0'};
    return h + input;
}

// A run whose output would take too long to compare: many records of the
// widest kind (64 KiB of line ends at W = 50000 would be 3 GB).
inline bool fuzz_too_big(const fuzz_run& r)
{
    std::size_t records = 0;
    for (char c : r.input)
        records += c == '\n';
    return r.width >= 20400 && records > 64;
}

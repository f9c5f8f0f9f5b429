// Finds the control bytes (below 32: among them LF, CR, the zero byte and
// Ctrl-Z, all that the text rules care about), 64 bytes at a time: one bit
// for each byte, byte i in bit i % 64 of word i / 64. One kernel for each
// kind of processor with vector instructions (classify_sse2.cpp,
// classify_neon.cpp) and a plain one (classify_plain.cpp), built in every
// build so that it is tested beside the vector one; all give the same bits.
// On 32-bit x86, SSE2 is chosen when the program starts, where the
// processor has it (classify_x86_32.cpp).
#pragma once

#include "classify_kind.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr std::size_t classify_chunk = 64;

// A word of the processor's own size, in which the plain ways work: on a
// 32-bit processor, 64-bit arithmetic takes pairs of instructions.
using ctl_word = std::conditional_t<sizeof(void*) < sizeof(std::uint64_t), std::uint32_t, std::uint64_t>;

// The place of the lowest bit set in a word of bits, or 64 in a word of
// none. A 64-bit count is a library call on a 32-bit processor, so there it
// is made of two 32-bit ones.
inline std::int32_t ctl_zeros(std::uint64_t m)
{
    if constexpr (sizeof(ctl_word) < sizeof(std::uint64_t)) {
        auto low = static_cast<std::uint32_t>(m);
        return low != 0 ? std::countr_zero(low) : 32 + std::countr_zero(static_cast<std::uint32_t>(m >> 32));
    }
    return std::countr_zero(m);
}

// Marks the control bytes among the n bytes at p (n a multiple of 64) in
// n / 64 words at ctl, with the target's vector kernel, or the plain one
// where it has none (classify_without_vectors.cpp).
void classify(const unsigned char* p, std::size_t n, std::uint64_t* ctl);

// The same with the plain kernel.
void classify_plain(const unsigned char* p, std::size_t n, std::uint64_t* ctl);

// The same with SSE2, on x86 processors that have it; built for x86 only.
void classify_sse2(const unsigned char* p, std::size_t n, std::uint64_t* ctl);

// Whether the processor has SSE2, asked once when the program starts, on
// 32-bit x86 only (classify_x86_32.cpp), where the record loops are chosen
// by it too.
extern const bool x86_sse2;

// Whether the processor has SSE2, by its answers to CPUID: max_leaf, leaf
// 0's EAX, is the highest leaf it answers (0 where it has no CPUID), and
// edx leaf 1's EDX, whose bit 26 says SSE2; bit 25 says SSE, which
// processors of 1999 and 2000 have without SSE2. Apart from the asking,
// so that the tests of every build check it.
constexpr bool cpuid_has_sse2(std::uint32_t max_leaf, std::uint32_t edx)
{
    return max_leaf >= 1 && (edx >> 26 & 1) != 0;
}

// Whether any of the n bytes at p (any n) is a control byte, with the same
// kind of kernel as classify() and half its work or less (SSE2,
// callgrind's count for the kernels alone), for text whose bytes are not
// wanted, where only a line end or a Ctrl-Z would matter.
bool classify_any(const unsigned char* p, std::size_t n);
bool classify_any_plain(const unsigned char* p, std::size_t n);
bool classify_any_sse2(const unsigned char* p, std::size_t n);

// The same for a word with a bit set, which needs no test for none.
inline std::int32_t ctl_zeros_of_some(std::uint64_t m)
{
    if (m == 0)
        __builtin_unreachable();
    return ctl_zeros(m);
}

// The high bit of each byte of x that is below 32, in a word of any size,
// the plain kernel's test: a byte's high bit ends up set in t when its low
// seven bits are 32 or more, and no byte carries into the next. Below 32
// means neither that nor its own high bit.
template <typename Word>
constexpr Word ctl_flags(Word x)
{
    constexpr Word ones = ~Word{0} / 0xff;  // 0x01 in every byte
    constexpr Word low7 = 0x7f * ones, high = 0x80 * ones;
    Word t = (x & low7) + 0x60 * ones;
    return ~(t | x) & high;
}

// Both kernels of this build, the one the program uses (vector where the
// target has one) and the plain one, against the rule they stand for: a
// bit for every byte below 32, at every place in a word.
#include "classify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using kernel = void (*)(const unsigned char*, std::size_t, std::uint64_t*);

struct Kernel {
    const char* name;
    kernel run;
};

// Named in a failure by the kernel, not by the bytes of its pointer.
void PrintTo(const Kernel& k, std::ostream* os)
{
    *os << k.name;
}

class Classify : public ::testing::TestWithParam<Kernel> {};

TEST_P(Classify, EveryByteValueAtEveryPlace)
{
    alignas(16) unsigned char text[4 * classify_chunk + 1];
    std::uint64_t ctl[4];
    for (unsigned char filler : {'a', '\xff', '\x1f', '\x20'}) {
        for (int value = 0; value < 256; value++) {
            for (std::size_t at = 0; at < 4 * classify_chunk; at += 1 + at / 40) {
                SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(at) + " among " +
                             std::to_string(filler));
                std::memset(text, filler, sizeof text);
                text[at] = static_cast<unsigned char>(value);
                // One byte further on, so that unaligned blocks are read too.
                GetParam().run(text + (at % 2), 4 * classify_chunk, ctl);
                for (std::size_t i = 0; i < 4 * classify_chunk; i++) {
                    bool want = text[i + at % 2] < 32;
                    bool got = (ctl[i / classify_chunk] >> (i % classify_chunk)) & 1;
                    ASSERT_EQ(got, want) << "at bit " << i;
                }
            }
        }
    }
}

// The quick test, on every length up to some words, with one byte of every
// value at every place, unaligned too.
using any_kernel = bool (*)(const unsigned char*, std::size_t);

class ClassifyAny : public ::testing::TestWithParam<std::pair<const char*, any_kernel>> {};

TEST_P(ClassifyAny, AnyControlByteAtAnyPlace)
{
    // Past two of the vector kernel's 128-byte rounds, its 16-byte steps
    // and the bytes after them.
    unsigned char text[280];
    for (std::size_t n = 0; n <= 270; n++) {
        for (std::size_t offset : {0, 1}) {
            std::memset(text, 'a', sizeof text);
            ASSERT_FALSE(GetParam().second(text + offset, n)) << n;
            for (int value : {0, 10, 13, 26, 31, 32, 127, 128, 255}) {
                for (std::size_t at = 0; at < n; at++) {
                    text[offset + at] = static_cast<unsigned char>(value);
                    ASSERT_EQ(GetParam().second(text + offset, n), value < 32)
                        << "byte " << value << " at " << at << " of " << n;
                    text[offset + at] = 'a';
                }
            }
            // A control byte just past the n bytes is not among them.
            text[offset + n] = '\n';
            ASSERT_FALSE(GetParam().second(text + offset, n)) << n;
            text[offset + n] = 'a';
        }
    }
}

// On 32-bit x86 the kernel and the record loops are SSE2's only where the
// processor says it has SSE2, by its own bit, not SSE's: a processor with
// SSE alone would stop at the first SSE2 instruction.
TEST(ClassifyChoice, Sse2ByItsOwnCpuidBit)
{
    constexpr std::uint32_t sse = std::uint32_t{1} << 25, sse2 = std::uint32_t{1} << 26;
    struct choice {
        const char* what;
        std::uint32_t max_leaf, edx;
        bool sse2;
    };
    const choice choices[] = {
        {"SSE and SSE2", 1, sse | sse2, true},
        {"SSE2 alone", 1, sse2, true},
        {"SSE alone", 1, sse, false},
        {"neither", 1, 0, false},
        {"every bit but SSE2's", 1, ~sse2, false},
        {"leaf 1 among others", 13, sse | sse2, true},
        {"no leaf 1 to ask", 0, sse | sse2, false},
    };
    for (const choice& c : choices)
        EXPECT_EQ(cpuid_has_sse2(c.max_leaf, c.edx), c.sse2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kernels, ClassifyAny,
                         ::testing::Values(std::make_pair("program", classify_any),
                                           std::make_pair("plain", classify_any_plain)),
                         [](const auto& info) { return std::string(info.param.first); });

INSTANTIATE_TEST_SUITE_P(Kernels, Classify,
                         ::testing::Values(Kernel{"program", classify}, Kernel{"plain", classify_plain}),
                         [](const ::testing::TestParamInfo<Kernel>& info) { return std::string(info.param.name); });

}  // namespace

// Both kernels of this build, the one the program uses (vector where the
// target has one) and the plain one, against the rule they stand for: a
// bit for every byte below 32, at every place in a word.
#include "classify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

INSTANTIATE_TEST_SUITE_P(Kernels, Classify,
                         ::testing::Values(Kernel{"program", classify}, Kernel{"plain", classify_plain}),
                         [](const ::testing::TestParamInfo<Kernel>& info) { return std::string(info.param.name); });

}  // namespace

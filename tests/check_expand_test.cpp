// --expand-tabs' rule, byte for byte as GNU expand -t N wrote each of
// these (coreutils 9.1, in the C locale): columns are bytes, a CR is one
// of them, a backspace goes one back but not before 0, an LF starts at 0.
// Each text is given in pieces of every size up to 7, and taken into
// rooms of every size up to 7, so that a tab's spaces are split between
// calls.
#include "check_expand.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct expand_case {
    const char* name;
    int every;
    std::string text, expanded;
};

const expand_case cases[] = {
    {"a tab to the next stop", 4, "a\tb\n", "a   b\n"},
    {"a tab at a stop moves a whole stop", 4, "abcd\tx\n", "abcd    x\n"},
    {"two tabs", 4, "a\t\tb\n", "a       b\n"},
    {"every byte a stop", 1, "abc\tx\n", "abc x\n"},
    {"a backspace goes one back", 4, "abc\b\tx\n", "abc\b  x\n"},
    {"not before the line's start", 4, "ab\b\b\b\b\tx\n", "ab\b\b\b\b    x\n"},
    {"a backspace after a tab", 3, "\t\b\t", "   \b "},
    {"a CR is a column like any byte", 4, "abcdef\r\tx\n", "abcdef\r x\n"},
    {"an LF starts again, a CR LF's too", 4, "ab\tc\r\n\td\n", "ab  c\r\n    d\n"},
    {"bytes of UTF-8 count one each", 4, "\xc3\xa9\tb\n", "\xc3\xa9  b\n"},
    {"zero bytes and Ctrl-Z too", 4, std::string("a\0\x1a\tb\n", 6), std::string("a\0\x1a b\n", 6)},
    {"no last LF", 8, "a\tb", "a       b"},
    {"the widest stops", 1000, "x\t", "x" + std::string(999, ' ')},
    {"nothing", 4, "", ""},
};

class Expand : public testing::TestWithParam<expand_case> {};

TEST_P(Expand, AsExpandWritesIt)
{
    const expand_case& c = GetParam();
    for (std::size_t piece = 1; piece <= 7; piece++) {
        for (std::size_t room = 1; room <= 7; room++) {
            expand_open(c.every);
            std::string out;
            const auto* p = reinterpret_cast<const unsigned char*>(c.text.data());
            const unsigned char* end = p + c.text.size();
            for (;;) {
                const unsigned char* to = p + piece < end ? p + piece : end;
                unsigned char buf[7];
                std::size_t n = expand_bytes(&p, to, buf, room);
                out.append(reinterpret_cast<char*>(buf), n);
                if (n == 0 && p == end)
                    break;
                ASSERT_TRUE(n > 0 || p == to) << "nothing put, input left";
            }
            ASSERT_EQ(out, c.expanded) << "pieces of " << piece << ", room " << room;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CheckExpand, Expand, testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

}  // namespace

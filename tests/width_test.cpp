// The width argument: the conversion rules, and saturation where plain
// 32-bit arithmetic would wrap.
#include "width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WidthCase {
    std::string arg;
    std::int32_t width;
};

TEST(Width, ConversionTable)
{
    const std::string million(1000000, '9');
    const WidthCase cases[] = {
        {"80", 80},
        {"abc", 0},
        {"", 0},
        {"12abc", 12},
        {" +7", 7},
        {"-3", -3},
        {"\t\n\v\f\r 42", 42},
        {"+-3", 0},
        {"- 3", 0},
        {"+", 0},
        {"-", 0},
        {"\xa0" "5", 0},
        {"\x85" "5", 0},
        {"5\xff", 5},
        {"000000000000000000000000000000080", 80},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"4294967376", 2147483647},
        {"-4294967216", -2147483647 - 1},
        {million, 2147483647},
        {"-" + million, -2147483647 - 1},
        {million + "x", 2147483647},
    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(parse_width(c.arg.c_str()), c.width) << "argument \"" << c.arg.substr(0, 40) << "\"";
}

}  // namespace

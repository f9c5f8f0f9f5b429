// The width argument: the conversion rules, saturation where plain 32-bit
// arithmetic would wrap, negative widths read as 0, and hostile arguments
// in a whole run.
#include "fake_platform.h"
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
        {"-3", 0},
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
        {"-2147483648", 0},
        {"-2147483649", 0},
        {"4294967376", 2147483647},
        {"-4294967216", 0},
        {million, 2147483647},
        {"-" + million, 0},
        {million + "x", 2147483647},
    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(parse_width(c.arg.c_str()), c.width) << "argument \"" << c.arg.substr(0, 40) << "\"";
}

}  // namespace

namespace {

// Hostile arguments through a whole run: no crash, and the records the
// conversion rules give.
TEST(Width, HostileArgumentsInAWholeRun)
{
    const std::string million(1000000, '9');
    const std::string zeros(1000000, '0');
    const WidthCase cases[] = {
        {"-" + million, 0},
        {"+" + zeros + "5", 5},
        {" \t" + zeros + "3" + million, 2147483647},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"\x80\x81\xfe\xff", 0},
        {"7\x80\xff", 7},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.arg.substr(0, 20));
        fake::reset();
        // No newline for a huge width: its one record would be 2 GB.
        fake::input = c.width > 100 ? "unfinished" : "abcdef\n\n";
        EXPECT_EQ(fake::run({"fixrec", c.arg, million}), 0);
        std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
        std::string want = c.width > 100 ? "" : (std::string("abcdef").substr(0, w) + std::string(w > 6 ? w - 6 : 0, ' ') + "\r\n" + std::string(w, ' ') + "\r\n");
        EXPECT_EQ(fake::out, want);
        EXPECT_EQ(fake::err, "");
    }
}

}  // namespace

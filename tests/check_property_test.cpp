// What defines fixrec-check, on random text over the bytes that matter: it
// finds nothing exactly when fixrec's records lose and change nothing
// (check_property.h), fixrec's output being the model's, which is checked
// against fixrec's own core on the same text. What it finds is what the
// plain model of its findings finds, whatever the sizes of its reads.
#include "check_findings.h"
#include "check_model.h"
#include "check_property.h"
#include "fake_platform.h"
#include "model.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

// fixrec's own core on the same text.
std::string fixrec_output(const std::string& text, int width)
{
    fake::reset();
    fake::input = text;
    EXPECT_EQ(fake::run({"fixrec", std::to_string(width)}), 0);
    return fake::out;
}

// Random text, mostly plain bytes and line ends so that clean texts are
// common, and every byte that a rule turns on.
std::string random_text(std::mt19937& random, std::size_t pieces)
{
    static const std::string bytes[] = {"\r", "\r\n", std::string(1, '\0'), "\x1a", "\t", "\xc3\xa9", "\xa9",
                                        "\xe2\x82\xac", "\xed\xa0\x80", "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "\xff",
                                        "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xe0\x80\x80"};
    constexpr std::size_t kinds = std::size(bytes);
    std::string text;
    for (std::size_t k = 0; k < pieces; k++) {
        std::size_t pick = random() % (kinds + 27);
        text += pick < kinds ? bytes[pick] : pick < kinds + 15 ? "a" : "\n";
    }
    return text;
}

TEST(CheckProperty, NoFindingExactlyWhenNothingIsLost)
{
    std::mt19937 random(20261221);
    int runs = 0, clean = 0;
    for (; runs < 200000; runs++) {
        std::string text = random_text(random, random() % 24);
        int width = static_cast<int>(random() % 7);
        std::string model = model_output(text, width);
        if (runs % 16 == 0) {
            ASSERT_EQ(fixrec_output(text, width), model) << testing::PrintToString(text);
        }
        bool lossless = nothing_lost(text, width, model);
        int status = 0;
        std::string found = check_findings(text, width, 0, &status);
        ASSERT_EQ(found.empty(), lossless) << "text " << testing::PrintToString(text) << ", width " << width
                                           << "\nfindings:\n" << found;
        ASSERT_EQ(status, lossless ? 0 : 1);
        ASSERT_EQ(found, check_model_text(text, width)) << "text " << testing::PrintToString(text) << ", width " << width;
        clean += lossless;
    }
    RecordProperty("runs", runs);
    // Both sides of the property are met often.
    EXPECT_GT(clean, runs / 20);
    EXPECT_LT(clean, runs - runs / 20);
}

// Behind 4096 empty lines, which lose nothing, so that the start has been
// judged and the rest is taken read by read: reads of a few bytes split
// every CR LF, run of CRs and Ctrl-Z padding somewhere.
TEST(CheckProperty, FindingsDoNotDependOnTheReads)
{
    std::mt19937 random(1221);
    const std::string lead(4096, '\n');
    for (int runs = 0; runs < 20000; runs++) {
        std::string text = lead + random_text(random, random() % 40);
        int width = static_cast<int>(random() % 7);
        int status = 0;
        std::string whole = check_findings(text, width, 0, &status);
        ASSERT_EQ(whole, check_model_text(text, width)) << "width " << width << ", text after the lead "
                                                << testing::PrintToString(text.substr(lead.size()));
        std::size_t chunk = 1 + random() % 7;
        int chunked_status = 0;
        ASSERT_EQ(check_findings(text, width, chunk, &chunked_status), whole)
            << "reads of " << chunk << ", width " << width << ", text after the lead "
            << testing::PrintToString(text.substr(lead.size()));
        ASSERT_EQ(chunked_status, status);
    }
}

}  // namespace

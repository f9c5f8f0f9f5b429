// The case table's reader: a malformed table must fail with the file and
// line of every fault, never run as a different table.
#include "cases.h"
#include "child.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads text as a table and returns its errors with the temporary path replaced, so that expected
// messages can be written as constants.
std::string errors_of(const std::string& text)
{
    temp_file f(text);
    std::vector<table_case> cases;
    std::string error;
    bool ok = read_cases(f.path, &cases, &error);
    // The result and the message must agree: a failure without a reason, or a reason with success,
    // fails the test that called.
    EXPECT_EQ(ok, error.empty());
    // Name the file F, whatever it was called.
    std::string named;
    std::size_t from = 0;
    // Each round copies the text since the last match and puts F for the path; the tail after the
    // final match is added at the return.
    for (std::size_t at; (at = error.find(f.path, from)) != std::string::npos; from = at + f.path.size())
        named += error.substr(from, at - from) + "F";
    return named + error.substr(from);
}

// Case b has nothing but its out line, so its status shows the default.
TEST(CaseTable, WellFormedTableReads)
{
    temp_file f("# a comment\n[a]\nargs \"4\" \"x\"\nin \"ab\" \"c\"*2 \"\\x41\"\nout \"ab  \\r\\n\"\nstatus 1\n\n"
                "[b]\nout \"\"\n");
    std::vector<table_case> cases;
    std::string error;
    ASSERT_TRUE(read_cases(f.path, &cases, &error)) << error;
    // Stops the test on a wrong count, since the records are indexed below.
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].name, "a");
    EXPECT_EQ(cases[0].line, 2);
    EXPECT_EQ(cases[0].args, (std::vector<std::string>{"4", "x"}));
    // ab, then c twice, then \x41 as A, joined without the spaces between them.
    EXPECT_EQ(cases[0].in, "abccA");
    EXPECT_EQ(cases[0].out, "ab  \r\n");
    EXPECT_EQ(cases[0].status, 1);
    EXPECT_EQ(cases[1].out, "");
    EXPECT_EQ(cases[1].status, 0);
}

// Each row compares the whole error text, so a needless extra complaint fails it just as a missing
// one does.
TEST(CaseTable, EveryMalformedLineIsReportedWithItsLine)
{
    struct Bad {
        const char* why;
        const char* table;
        const char* errors;
    };
    // Messages come in reading order, but missing out lines are found after the last line is read:
    // the final row expects F:2, F:4 and then F:1.
    const Bad table[] = {
        {"status not a number", "[a]\nout \"\"\nstatus zero\n",
         "F:3: status must be a number from 0 to 255, not 'zero'\n"},
        {"status with trailing text", "[a]\nout \"\"\nstatus 1x\n",
         "F:3: status must be a number from 0 to 255, not '1x'\n"},
        {"no out line", "[a]\nin \"ab\\n\"\n", "F:1: case 'a' has no out line (write out \"\" for none)\n"},
        {"the same name twice", "[a]\nout \"\"\n[a]\nout \"\"\n", "F:3: case name 'a' used twice\n"},
        {"unclosed name", "[a\nout \"\"\n", "F:1: expected [name] alone on its line\n"},
        {"empty name", "[]\nout \"\"\n", "F:1: empty case name\n"},
        {"key before any case", "out \"\"\n", "F:1: a key before the first [name]\n"},
        {"unknown key", "[a]\nouts \"\"\nout \"\"\n", "F:2: unknown key 'outs'\n"},
        {"repeat without a count", "[a]\nout \"x\"*\n", "F:2: expected a count after *\n"},
        {"unquoted word", "[a]\nout ab\n", "F:2: expected a quoted string\n"},
        {"unterminated string", "[a]\nout \"ab\n", "F:2: unterminated string\n"},
        {"bad escape", "[a]\nout \"\\q\"\n", "F:2: unknown escape \\q\n"},
        {"bad hex escape", "[a]\nout \"\\xg0\"\n", "F:2: bad \\x escape\n"},
        {"every fault, not only the first", "[a]\nstatus x\n[b]\nbogus \"\"\nout \"\"\n",
         "F:2: status must be a number from 0 to 255, not 'x'\nF:4: unknown key 'bogus'\n"
         "F:1: case 'a' has no out line (write out \"\" for none)\n"},
    };
    for (const Bad& b : table) {
        // Names the row in a failure, since EXPECT_EQ lets the loop go on to the next.
        SCOPED_TRACE(b.why);
        EXPECT_EQ(errors_of(b.table), b.errors);
    }
}

// With no line to blame, the message carries the path alone, without a number.
TEST(CaseTable, MissingFileIsAnError)
{
    std::vector<table_case> cases;
    std::string error;
    EXPECT_FALSE(read_cases("/nonexistent/cases.txt", &cases, &error));
    EXPECT_EQ(error, "/nonexistent/cases.txt: cannot open\n");
}

}  // namespace

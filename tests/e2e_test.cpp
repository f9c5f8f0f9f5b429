// Runs the built program through the case table, byte for byte.
//
//   e2e_test [--launcher 'CMD ARGS'] [--text] PROGRAM CASES
//
// The launcher goes in front of the program (an emulator, valgrind).
// Standard error is text, whose line ends are the system's: CR LF on
// Windows. With --text, so is standard output; the table has LF for both.
#include "cases.h"
#include "child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::vector<std::string> launcher;
std::string program;
bool text_output;
// A program that hung on one case would hang on the rest: they are not run.
bool one_hung;

std::string lf_ends(std::string s)
{
    for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;)
        s.erase(at, 1);
    return s;
}

void check(const table_case& c)
{
    if (one_hung)
        GTEST_FAIL() << "not run: an earlier case hung";
    std::vector<std::string> argv = launcher;
    argv.push_back(program);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    child_result r = run_child(argv, c.in);
    if (r.hung) {
        one_hung = true;
        GTEST_FAIL() << "still running after " << child_limit_seconds << " s: ended";
    }
    EXPECT_EQ(r.signal, 0);
    r.err = lf_ends(r.err);
    if (text_output)
        r.out = lf_ends(r.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err) << (c.err.empty() ? "standard error must stay quiet" : "");
    if (r.out != c.out) {
        ADD_FAILURE() << "output differs\n"
                      << "input:\n" << hex_dump(c.in.substr(0, 4096))
                      << "expected:\n" << hex_dump(c.out.substr(0, 4096))
                      << "actual:\n" << hex_dump(r.out.substr(0, 4096));
    }
}

class TableCase : public ::testing::Test {
public:
    explicit TableCase(const table_case& c) : c_(c) {}
    void TestBody() override { check(c_); }

private:
    table_case c_;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--launcher") {
        launcher = split_words(argv[i + 1]);
        i += 2;
    }
    if (i < argc && std::string(argv[i]) == "--text") {
        text_output = true;
        i++;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: e2e_test [--launcher 'CMD ARGS'] [--text] PROGRAM CASES\n");
        return 2;
    }
    program = argv[i];
    std::vector<table_case> cases;
    std::string error;
    if (!read_cases(argv[i + 1], &cases, &error)) {
        std::fprintf(stderr, "%s", error.c_str());
        return 2;
    }
    for (const table_case& c : cases) {
        ::testing::RegisterTest("Table", c.name.c_str(), nullptr, nullptr, argv[i + 1], c.line,
                                [c]() -> ::testing::Test* { return new TableCase(c); });
    }
    return RUN_ALL_TESTS();
}

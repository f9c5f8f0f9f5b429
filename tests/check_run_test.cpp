// fixrec-check's whole run in-process, on the fake platform: what it
// tells and the status it gives where the reads, the writes or the
// arguments go wrong, and where many findings wait.
#include "check_run.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int check(std::vector<std::string> args)
{
    args.insert(args.begin(), "fixrec-check");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return check_run(static_cast<int>(args.size()), argv.data());
}

// Whatever fixrec-check writes, output that cannot be written is status 2
// and one line on standard error.
TEST(CheckRun, OutputThatCannotBeWritten)
{
    const std::vector<std::string> runs[] = {{"--help"}, {"--version"}, {"4"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        fake::reset();
        fake::input = "abcdef\n";
        fake::stdout_closed = true;
        EXPECT_EQ(check(args), 2);
        EXPECT_EQ(fake::err, std::string("fixrec-check: cannot write standard output: ") + fake::reason + "\n");
    }
}

}  // namespace

// fixrec-check's own findings on a text, for the in-process tests that set
// them beside the model's.
#pragma once

#include "check_run.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What fixrec-check finds in the text, as standard input's, on the fake
// platform, read in reads of at most chunk bytes (0: as much as it asks
// for), with the options before the width; its status goes to *status,
// and nothing may go to standard error.
inline std::string check_findings(const std::string& text, int width, std::size_t chunk, int* status,
                                  std::vector<std::string> options = {})
{
    fake::reset();
    fake::input = text;
    if (chunk)
        fake::read_chunks = {chunk};
    std::vector<std::string> args = {"fixrec-check"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(std::to_string(width));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    *status = check_run(static_cast<int>(args.size()), argv.data());
    EXPECT_EQ(fake::err, "");
    return fake::out;
}

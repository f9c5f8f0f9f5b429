// fixrec-check's own findings on a text, for the in-process tests that set
// them beside the model's.
#pragma once

#include "check_run.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <string>

// What fixrec-check finds in the text, as standard input's, on the fake
// platform, read in reads of at most chunk bytes (0: as much as it asks
// for); its status goes to *status, and nothing may go to standard error.
inline std::string check_findings(const std::string& text, int width, std::size_t chunk, int* status)
{
    fake::reset();
    fake::input = text;
    if (chunk)
        fake::read_chunks = {chunk};
    std::string w = std::to_string(width);
    char name[] = "fixrec-check";
    char* argv[] = {name, w.data(), nullptr};
    *status = check_run(2, argv);
    EXPECT_EQ(fake::err, "");
    return fake::out;
}

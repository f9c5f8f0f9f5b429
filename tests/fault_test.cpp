// Every failure the system can hand the streams, as one table: the run
// ends, with status 2 after a failure and 0 otherwise, and what reached the
// output is exactly what the model says, or a prefix of it where a write
// failed: nothing lost before the failure, nothing doubled or changed.
#include "fake_platform.h"
#include "model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Text with every kind of line: CR LF and LF, empty, cut, padded, a zero
// byte, lines across the 512-byte blocks, and an unfinished last line.
std::string sample_input()
{
    std::string s;
    for (int i = 0; i < 60; i++) {
        s += std::string(static_cast<std::size_t>(i * 7 % 90), static_cast<char>('a' + i % 26));
        if (i % 11 == 3)
            s += std::string("x\0y", 3);
        s += i % 2 ? "\r\n" : "\n";
    }
    return s + "unfinished";
}

struct Fault {
    std::string name;
    std::function<void()> set_up;
    bool fails;           // the run must end with status 2 and the message in err
    bool output_is_whole; // else a prefix of the model's output
    std::string err;
};

const std::string reason = fake::reason;
const std::string read_msg = "fixrec: cannot read standard input: " + reason + "\n";
const std::string write_msg = "fixrec: cannot write standard output: " + reason + "\n";

std::vector<Fault> faults(const std::string& in)
{
    std::vector<Fault> t;
    long reads = static_cast<long>(in.size() / 512) + 2;  // the last one finds the end
    for (long k = 0; k < reads; k++)
        t.push_back({"read fails at call " + std::to_string(k), [k] { fake::read_fails_at = k; }, true, false, read_msg});
    for (bool console : {false, true}) {
        std::string where = console ? " to a console" : " to a file";
        for (long k : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 50L, 500L, 1500L}) {
            t.push_back({"write fails at call " + std::to_string(k) + where,
                         [k, console] {
                             fake::console = console;
                             fake::write_fails_at = k;
                         },
                         true, false, write_msg});
        }
        for (long k : {0L, 1L, 7L, 500L}) {
            // A pipe whose reader left, where no signal ends the run: quiet.
            t.push_back({"reader gone at call " + std::to_string(k) + where,
                         [k, console] {
                             fake::console = console;
                             fake::write_fails_at = k;
                             fake::reader_gone = true;
                         },
                         true, false, ""});
        }
        t.push_back({"output closed" + where,
                     [console] {
                         fake::console = console;
                         fake::stdout_closed = true;
                     },
                     true, false, write_msg});
        t.push_back({"every call interrupted" + where,
                     [console] {
                         fake::console = console;
                         fake::interrupt = true;
                     },
                     false, true, ""});
    }
    for (std::size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 64, 100, 511, 512, 513, 1023, 1024}) {
        t.push_back({"writes take " + std::to_string(n) + " bytes at a time", [n] { fake::write_chunk = n; },
                     false, true, ""});
    }
    t.push_back({"reads of one byte, writes of one, all interrupted",
                 [] {
                     fake::read_chunks = {1};
                     fake::write_chunk = 1;
                     fake::interrupt = true;
                 },
                 false, true, ""});
    t.push_back({"reads of changing sizes", [] { fake::read_chunks = {1, 511, 7, 512, 300}; }, false, true, ""});
    t.push_back({"input closed", [] { fake::stdin_closed = true; }, true, false, read_msg});
    t.push_back({"short writes, then a failure",
                 [] {
                     fake::write_chunk = 3;
                     fake::write_fails_at = 40;
                 },
                 true, false, write_msg});
    return t;
}

TEST(Faults, EveryFailureEndsTheRunCleanly)
{
    const std::string in = sample_input();
    for (const char* width : {"7", "300", "10300", "0"}) {
        const std::string whole = model_output(in, std::stoi(width));
        for (const Fault& f : faults(in)) {
            SCOPED_TRACE(f.name + ", width " + width);
            fake::reset();
            fake::input = in;
            f.set_up();
            int status = fake::run({"fixrec", width});
            if (f.fails && fake::err.empty() && status == 0) {
                // The fault came after the last call that this run made.
                EXPECT_EQ(fake::out, whole);
                continue;
            }
            EXPECT_EQ(status, f.fails ? 2 : 0);
            EXPECT_EQ(fake::err, f.err);
            if (f.output_is_whole) {
                EXPECT_EQ(fake::out, whole);
            } else if (fake::read_fails_at >= 0 || fake::stdin_closed) {
                // Every record completed before the failed read, no more.
                std::size_t seen = fake::stdin_closed ? 0 : 512 * static_cast<std::size_t>(fake::read_fails_at);
                EXPECT_EQ(fake::out, model_output(in.substr(0, std::min(seen, in.size())), std::stoi(width)));
            } else {
                EXPECT_EQ(fake::out, whole.substr(0, fake::out.size()));
            }
        }
    }
}

}  // namespace

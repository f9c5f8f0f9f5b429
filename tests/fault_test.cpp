// Every failure the system can hand the streams, as one table: the run
// ends, with status 2 when the fake platform says a failure fired and 0
// otherwise, and what reached the output is exactly what the model says,
// or what came before the failure: nothing lost, doubled or changed.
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

// A fault and the message the run gives when it fires. Whether it fired is
// what the fake platform counts, never what the run's output suggests.
struct Fault {
    std::string name;
    std::function<void()> set_up;
    std::string err;  // the message when it fires: "" for a reader gone away
};

const std::string reason = fake::reason;
const std::string read_msg = "fixrec: cannot read standard input: " + reason + "\n";
const std::string write_msg = "fixrec: cannot write standard output: " + reason + "\n";

std::vector<Fault> faults(const std::string& in)
{
    std::vector<Fault> t;
    long reads = static_cast<long>(in.size() / 512) + 2;  // the last one finds the end
    for (long k = 0; k < reads; k++)
        t.push_back({"read fails at call " + std::to_string(k), [k] { fake::read_fails_at = k; }, read_msg});
    // Reads that come back short, then one that fails: still a failure.
    for (long k : {1L, 2L, 3L, 5L, 40L}) {
        t.push_back({"short reads, then a failure at call " + std::to_string(k),
                     [k] {
                         fake::read_chunks = {1, 511, 7, 300};
                         fake::read_fails_at = k;
                     },
                     read_msg});
    }
    for (bool console : {false, true}) {
        std::string where = console ? " to a console" : " to a file";
        for (long k : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 50L, 500L, 1500L}) {
            t.push_back({"write fails at call " + std::to_string(k) + where,
                         [k, console] {
                             fake::console = console;
                             fake::write_fails_at = k;
                         },
                         write_msg});
        }
        for (long k : {0L, 1L, 7L, 500L}) {
            // A pipe whose reader left, where no signal ends the run: quiet.
            t.push_back({"reader gone at call " + std::to_string(k) + where,
                         [k, console] {
                             fake::console = console;
                             fake::write_fails_at = k;
                             fake::reader_gone = true;
                         },
                         ""});
        }
        t.push_back({"output closed" + where,
                     [console] {
                         fake::console = console;
                         fake::stdout_closed = true;
                     },
                     write_msg});
        t.push_back({"every call interrupted" + where,
                     [console] {
                         fake::console = console;
                         fake::interrupt = true;
                     },
                     ""});
    }
    for (std::size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 64, 100, 511, 512, 513, 1023, 1024})
        t.push_back({"writes take " + std::to_string(n) + " bytes at a time", [n] { fake::write_chunk = n; }, ""});
    t.push_back({"reads of one byte, writes of one, all interrupted",
                 [] {
                     fake::read_chunks = {1};
                     fake::write_chunk = 1;
                     fake::interrupt = true;
                 },
                 ""});
    t.push_back({"reads of changing sizes", [] { fake::read_chunks = {1, 511, 7, 512, 300}; }, ""});
    t.push_back({"input closed", [] { fake::stdin_closed = true; }, read_msg});
    t.push_back({"input file is output file", [] { fake::input_is_output = true; },
                 "fixrec: input file is output file\n"});
    t.push_back({"short writes, then a failure",
                 [] {
                     fake::write_chunk = 3;
                     fake::write_fails_at = 40;
                 },
                 write_msg});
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
            if (fake::faults_hit == 0 && !fake::input_is_output) {
                // No fault fired (none was set, or it lay past the run's
                // last call): a whole, quiet run.
                EXPECT_EQ(status, 0);
                EXPECT_EQ(fake::err, "");
                EXPECT_EQ(fake::out, whole);
                continue;
            }
            EXPECT_EQ(status, 2);
            EXPECT_EQ(fake::err, f.err);
            bool read_failed = fake::read_fails_at >= 0 || fake::stdin_closed;
            if (!read_failed) {
                EXPECT_LE(fake::faults_hit, 1) << "a write was tried after one had failed";
            }
            if (fake::stdout_closed) {
                EXPECT_EQ(fake::out, "");
            } else if (read_failed || fake::input_is_output) {
                // Every record completed before the failed read, no more.
                EXPECT_EQ(fake::out, model_output(in.substr(0, fake::input_pos), std::stoi(width)));
            } else {
                // What was written before the failed write, nothing changed.
                EXPECT_EQ(fake::out, whole.substr(0, fake::out.size()));
            }
        }
    }
}

}  // namespace

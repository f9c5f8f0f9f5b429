// The streams and the filter in-process, on the fake platform.
#include "fake_platform.h"
#include "model.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

class Streams : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

// Text whose CRs, LFs and Ctrl-Zs sit on and around the 512-byte edges.
struct TextCase {
    const char* why;
    std::string input;
    const char* width;
};

std::vector<TextCase> text_cases()
{
    std::string a511(511, 'a');
    std::string every_length;
    for (std::size_t n = 0; n <= 300; n++)
        every_length += std::string(n, static_cast<char>('a' + n % 26)) + (n % 2 ? "\r\n" : "\n");
    return {
        {"CR LF and lone CR", "ab\r\nx\ry\n\r\r\n", "4"},
        {"CR ends one block, LF starts the next", a511 + "\r\nb\n", "4"},
        {"LF ends one block exactly", a511 + "\nb\n", "600"},
        {"a block of nothing but CRs gives nothing", std::string(512, '\r') + "ab\n", "4"},
        {"CR bytes only", std::string(1500, '\r'), "4"},
        {"Ctrl-Z first in the second block", repeat("abc\n", 128) + "\x1a" + "zz\n", "3"},
        {"Ctrl-Z last in the first block", a511 + "\x1a" + "\n", "3"},
        {"Ctrl-Z after CRs only", "ab\n\r\r\x1a" "cd\n", "2"},
        {"unfinished line cut by Ctrl-Z", "ab\nxy\x1a\n", "2"},
        {"long lines across many blocks", repeat(std::string(700, 'q') + "\r\n", 5), "1000"},
        {"records that straddle output blocks", repeat("0123456\n", 300), "9"},
        {"CRs inside lines, not only before the LF", repeat("a\rb\r\r\nc\r\n\rd\n", 60), "3"},
        {"CR LF lines, then one CR further on", repeat("xy\r\n", 100) + "p\rq\n", "5"},
        {"zero bytes next to CRs", repeat("a\r\0b\r\n\0\r\n", 50), "4"},
        {"a line in pieces whose CR LF spans a read", std::string(1535, 'w') + "\r\nz\n", "1600"},
        {"lines in pieces back to back", repeat(std::string(1024, 'k') + "\n", 4), "3"},
        {"a long line with CRs, cut short", repeat("0123456789\r", 200) + "\nzz\n", "1990"},
        {"a zero byte in a line in pieces, then another long line",
         std::string(1500, 'a') + '\0' + "x\n" + std::string(1500, 'b') + "\n", "2000"},
        // Narrow records are made by whole sixteen-byte moves, wider ones
        // another way.
        {"lines of every length, width not a multiple of 16", every_length, "33"},
        {"lines of every length, the widest narrow record", every_length, "256"},
        {"lines of every length, the narrowest wide record", every_length, "257"},
        {"lines of every length, records of one move", every_length, "16"},
        {"lines of every length, records of two moves", every_length, "17"},
        // Records are made in a row until the output buffer is full; then
        // the blocks due leave and the next record is made after them, or,
        // too wide for the buffer, added a block at a time.
        {"records that fill the output buffer", repeat(std::string(3000, 'm') + "\r\n", 30), "9000"},
        {"records wider than the output buffer", repeat(std::string(100, 'n') + "\n", 20), "20000"},
    };
}

// One run of the case in reads of at most chunk bytes (0: as asked): the
// model's records, status 0 and no message.
void run_as_the_model(const TextCase& c, std::size_t chunk)
{
    fake::reset();
    fake::input = c.input;
    if (chunk)
        fake::read_chunks = {chunk};
    EXPECT_EQ(fake::run({"fixrec", c.width}), 0);
    EXPECT_EQ(fake::out, model_output(c.input, std::stoi(c.width)));
    EXPECT_EQ(fake::err, "");
}

TEST_F(Streams, TextIsTheSameWhateverTheReadSizes)
{
    for (const TextCase& c : text_cases()) {
        for (std::size_t chunk : {0, 1, 2, 3, 511, 512}) {
            SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
            run_as_the_model(c, chunk);
            for (std::size_t ask : fake::read_asks)
                ASSERT_EQ(ask, 512u);
        }
    }
}

// Each byte that the text rules care about, and a tab, put at every offset
// of the first lines, around the 512-byte edges of the first eight blocks,
// and around the ends of the text at which the input buffer first moves
// its unfinished end back (32 blocks, reached in full reads or in reads of
// 7): every place in a 64-byte word of control bits, in lines that come
// whole and in pieces, and in the unfinished end of a read, before and
// after the move.
TEST_F(Streams, ControlBytesAtEveryOffset)
{
    auto background = [](std::size_t size) {
        std::string text;
        for (int i = 0; text.size() < size; i++)
            text += std::string(static_cast<std::size_t>(i * 37 % 98), static_cast<char>('a' + i % 26)) +
                    (i % 3 ? "\r\n" : "\n");
        return text;
    };
    const std::string early = background(4200), late = background(16900);
    using place_list = std::vector<std::pair<const std::string*, std::size_t>>;
    // Every offset up to this one, first in places.
    constexpr std::size_t first_lines = 200;
    place_list places;
    for (std::size_t at = 0; at < 4150; at++) {
        std::size_t edge = (at + 256) / 512 * 512;
        if (at <= first_lines || (at + 50 >= edge && at <= edge + 50))
            places.emplace_back(&early, at);
    }
    for (std::size_t edge : {15872, 16384})
        for (std::size_t at = edge - 50; at <= edge + 50; at++)
            places.emplace_back(&late, at);
    // And a tab before each of them, or a second tab, in the first lines:
    // a tab that starts a line is stepped over before the line's end is
    // looked for, and one inside it after.
    const place_list first(places.begin(), places.begin() + first_lines + 1);
    using namespace std::string_literals;
    const std::pair<std::string, const place_list*> bytes[] = {
        {"\n", &places}, {"\r", &places}, {"\0"s, &places}, {"\x1a", &places}, {"\t", &places},
        {"\t\n", &first}, {"\t\r", &first}, {"\t\0"s, &first}, {"\t\x1a", &first}, {"\t\t", &first},
        {"\x0c\x1b", &first}};
    for (const auto& [c, at_places] : bytes) {
        for (auto [text, at] : *at_places) {
            std::string in = text->substr(0, at) + c + text->substr(at);
            for (const char* width : {"5", "80", "700"}) {
                for (std::size_t chunk : {0, 7}) {
                    fake::reset();
                    fake::input = in;
                    if (chunk)
                        fake::read_chunks = {chunk};
                    ASSERT_EQ(fake::run({"fixrec", width}), 0);
                    ASSERT_EQ(fake::out, model_output(in, std::stoi(width)))
                        << "bytes " << testing::PrintToString(c) << " at " << at << " of " << in.size()
                        << ", width " << width << ", reads of " << chunk;
                }
            }
        }
    }
}

TEST_F(Streams, InterruptedCallsAreRetried)
{
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(c.why);
        fake::reset();
        fake::input = c.input;
        fake::interrupt = true;
        fake::read_chunks = {100};
        EXPECT_EQ(fake::run({"fixrec", c.width}), 0);
        EXPECT_EQ(fake::out, model_output(c.input, std::stoi(c.width)));
        EXPECT_EQ(fake::err, "");
    }
}

TEST_F(Streams, ShortWritesAreCompleted)
{
    std::string in = repeat("line\r\n", 400);
    for (std::size_t chunk : {1, 2, 7, 511, 513}) {
        SCOPED_TRACE(chunk);
        fake::reset();
        fake::input = in;
        fake::write_chunk = chunk;
        EXPECT_EQ(fake::run({"fixrec", "6"}), 0);
        EXPECT_EQ(fake::out, model_output(in, 6));
        EXPECT_EQ(fake::err, "");
    }
}

// Once its record is full, or a zero byte has ended its content, the rest
// of a long line is skipped; the input may end, or a Ctrl-Z end the text,
// before its LF. Either ends the run with no record for it, and the end is
// read once, a Ctrl-Z's not at all.
TEST_F(Streams, SkippedLineThatTheEndCutsShort)
{
    const std::string x5000(5000, 'x');
    const TextCase cases[] = {
        {"the input ends", "ok\n" + x5000, "4"},
        {"a Ctrl-Z ends the text", "ok\n" + x5000 + "\x1a" + "rest\n", "4"},
        {"a zero byte ended its content, then the input ends", "ok\nab" + std::string(1, '\0') + x5000, "80"},
        {"a zero byte ended its content, then a Ctrl-Z", "ok\nab" + std::string(1, '\0') + x5000 + "\x1a\n", "80"},
        {"the record is full after some pieces, then the input ends", "ok\n" + std::string(20000, 'x'), "1500"},
        {"the record is full after some pieces, then a Ctrl-Z", "ok\n" + std::string(20000, 'x') + "\x1a\n", "1500"},
        {"CRs in what is skipped, then the input ends", "ok\n" + repeat("xxxxxxx\r", 700), "4"},
        {"a Ctrl-Z just after the first piece", "ok\n" + std::string(1021, 'x') + "\x1a\n", "4"},
    };
    for (const TextCase& c : cases) {
        for (std::size_t chunk : {0, 1, 7, 511, 512}) {
            SCOPED_TRACE(std::string(c.why) + ", reads of " + std::to_string(chunk));
            run_as_the_model(c, chunk);
            bool ctrl_z = c.input.find('\x1a') != std::string::npos;
            EXPECT_EQ(fake::ends_found, ctrl_z ? 0 : 1);
        }
    }
}

TEST_F(Streams, NothingIsReadAfterCtrlZ)
{
    fake::input = "ab\n\x1a" + std::string(5000, 'x');
    fake::read_chunks = {2};
    EXPECT_EQ(fake::run({"fixrec", "2"}), 0);
    EXPECT_EQ(fake::out, "ab\r\n");
    EXPECT_EQ(fake::read_asks.size(), 2u);
    EXPECT_EQ(fake::input_pos, 4u);
}

TEST_F(Streams, RedirectedOutputLeavesIn512ByteBlocks)
{
    // 130 records of 5 bytes with their LFs: 650 bytes before the CRs.
    fake::input = repeat("abcd\n", 130);
    EXPECT_EQ(fake::run({"fixrec", "4"}), 0);
    ASSERT_EQ(fake::out_writes.size(), 2u);
    std::string all = model_output(fake::input, 4);
    // 512 bytes hold 102 whole records and two bytes of the next.
    EXPECT_EQ(fake::out_writes[0], all.substr(0, 102 * 6 + 2));
    EXPECT_EQ(fake::out_writes[1], all.substr(102 * 6 + 2));
}

// Each block leaves once it is due, before anything more is read, and a
// message comes after the blocks due before it. 512 bytes of "a\n" make
// 256 records of 9 bytes and a line end, 2560 counted bytes: four blocks
// due, and exactly one left, which waits for more.
TEST_F(Streams, BlocksLeaveBeforeTheNextRead)
{
    struct order_case {
        const char* why;
        std::string input;
        long read_fails_at;
        const char* calls;
    };
    const order_case cases[] = {
        // The next 44 records bring 952 counted bytes: one block due.
        {"more text", repeat("a\n", 300), -1, "rwwwwrwrw"},
        {"a read that fails", repeat("a\n", 300), 1, "rwwwwrew"},
        // 200 records, 2000 counted bytes: three blocks due, the rest at exit.
        {"a Ctrl-Z: no read after it", repeat("a\n", 200) + "\x1a" + repeat("zz\n", 100), -1, "rwwww"},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.why);
        fake::reset();
        fake::input = c.input;
        fake::read_fails_at = c.read_fails_at;
        fake::run({"fixrec", "9"});
        EXPECT_EQ(fake::calls, c.calls);
        EXPECT_EQ(fake::out, model_output(c.input.substr(0, c.read_fails_at == 1 ? 512 : c.input.size()), 9));
    }
}

// Every write to a file carries exactly 512 bytes before their CRs are
// added, all but the last, which carries the rest: whatever the records'
// width (none, narrow, wide, wider than a block and than the output
// buffer) and the lines' lengths, and whatever the reads.
TEST_F(Streams, EveryWriteButTheLastCarries512Bytes)
{
    std::string lengths;
    for (std::size_t n = 0; n < 200; n++)
        lengths += std::string(n * 37 % 700, static_cast<char>('a' + n % 26)) + (n % 3 ? "\r\n" : "\n");
    const std::pair<const char*, std::string> inputs[] = {
        {"short lines", repeat("abc\n", 300)},
        {"lines of many lengths", lengths},
        {"long lines", repeat(std::string(3000, 'q') + "\r\n", 5)},
    };
    for (const auto& [why, in] : inputs) {
        for (const char* width : {"0", "1", "4", "15", "16", "17", "80", "256", "257", "511", "512", "513", "1000",
                                  "9000", "20000"}) {
            for (std::size_t chunk : {0, 7}) {
                SCOPED_TRACE(std::string(why) + ", width " + width + ", reads of " + std::to_string(chunk));
                fake::reset();
                fake::input = in;
                if (chunk)
                    fake::read_chunks = {chunk};
                ASSERT_EQ(fake::run({"fixrec", width}), 0);
                ASSERT_EQ(fake::out, model_output(in, std::stoi(width)));
                ASSERT_FALSE(fake::out_writes.empty());
                for (std::size_t i = 0; i < fake::out_writes.size(); i++) {
                    const std::string& w = fake::out_writes[i];
                    auto counted = static_cast<std::size_t>(w.size() - std::count(w.begin(), w.end(), '\r'));
                    if (i + 1 < fake::out_writes.size())
                        ASSERT_EQ(counted, 512u) << "write " << i << " of " << fake::out_writes.size();
                    else
                        ASSERT_TRUE(counted > 0 && counted <= 512) << "the last write carries " << counted;
                }
            }
        }
    }
}

TEST_F(Streams, ExactlyOneBlockWaitsForExit)
{
    fake::input = repeat("abc\n", 128);
    EXPECT_EQ(fake::run({"fixrec", "3"}), 0);
    ASSERT_EQ(fake::out_writes.size(), 1u);
    EXPECT_EQ(fake::out_writes[0], repeat("abc\r\n", 128));
}

TEST_F(Streams, ConsoleOutputIsWrittenByteByByte)
{
    fake::console = true;
    fake::input = "ab\nc\n";
    EXPECT_EQ(fake::run({"fixrec", "3"}), 0);
    std::vector<std::string> want = {"a", "b", " ", "\r\n", "c", " ", " ", "\r\n"};
    EXPECT_EQ(fake::out_writes, want);
}

// A read that fails: what was complete is written, the unfinished line
// dropped, and the run ends with status 2 and one message.
TEST_F(Streams, ReadFailureEndsTheRunInOrder)
{
    std::string in = repeat("0123456789\n", 100) + "unfinished";
    const std::string msg = std::string("fixrec: cannot read standard input: ") + fake::reason + "\n";
    for (long at : {0, 1, 2, 3}) {
        SCOPED_TRACE(at);
        fake::reset();
        fake::input = in;
        fake::read_fails_at = at;
        EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
        std::size_t seen = 512 * static_cast<std::size_t>(at);
        EXPECT_EQ(fake::out, model_output(in.substr(0, std::min(seen, in.size())), 4));
        EXPECT_EQ(fake::err, msg);
        EXPECT_EQ(fake::read_asks.size(), static_cast<std::size_t>(at) + 1);
    }
}

TEST_F(Streams, WriteFailureStopsTheRun)
{
    std::string in = repeat("0123456789\n", 2000);
    const std::string msg = std::string("fixrec: cannot write standard output: ") + fake::reason + "\n";
    for (bool console : {false, true}) {
        for (long after : {0, 1, 600, 1200}) {
            SCOPED_TRACE(std::to_string(after) + (console ? " to a console" : " to a file"));
            fake::reset();
            fake::input = in;
            fake::console = console;
            fake::write_fails_after = after;
            EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
            EXPECT_EQ(fake::out, model_output(in, 4).substr(0, static_cast<std::size_t>(after)));
            EXPECT_EQ(fake::err, msg);
            // The run stopped at the failure instead of reading on.
            EXPECT_LT(fake::input_pos, in.size());
        }
    }
}

TEST_F(Streams, FailureOfTheLastFlushIsReported)
{
    fake::input = "ab\n";
    fake::stdout_closed = true;
    EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
    EXPECT_EQ(fake::err, std::string("fixrec: cannot write standard output: ") + fake::reason + "\n");
}

// The records made before a failed read are still flushed; when that
// fails too, the run still tells only of the read, which ended it.
TEST_F(Streams, OnlyTheFirstFailureIsTold)
{
    fake::input = "ab\n";
    fake::read_fails_at = 1;
    fake::stdout_closed = true;
    EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
    EXPECT_EQ(fake::faults_hit, 2);
    EXPECT_EQ(fake::err, std::string("fixrec: cannot read standard input: ") + fake::reason + "\n");
}

// Standard output is the very file being read, not yet at its end: every
// record would be read again. Nothing is read or written.
TEST_F(Streams, InputFileThatIsTheOutputFileIsRefused)
{
    fake::input = "ab\n";
    fake::input_is_output = true;
    EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
    EXPECT_EQ(fake::err, "fixrec: input file is output file\n");
    EXPECT_TRUE(fake::read_asks.empty());
    EXPECT_TRUE(fake::out_writes.empty());
    // Without a width the run is over before it looks.
    fake::reset();
    fake::input_is_output = true;
    EXPECT_EQ(fake::run({"fixrec"}), 1);
    EXPECT_EQ(fake::err, "");
}

TEST_F(Streams, ClosedInputIsAReadFailure)
{
    fake::stdin_closed = true;
    EXPECT_EQ(fake::run({"fixrec", "4"}), 2);
    EXPECT_EQ(fake::out, "");
    EXPECT_EQ(fake::err, std::string("fixrec: cannot read standard input: ") + fake::reason + "\n");
}

TEST_F(Streams, MissingArgumentTouchesNeitherStream)
{
    fake::input = "ab\n";
    EXPECT_EQ(fake::run({"fixrec"}), 1);
    EXPECT_TRUE(fake::read_asks.empty());
    EXPECT_TRUE(fake::out_writes.empty());
    EXPECT_EQ(fake::err, "");
}

}  // namespace

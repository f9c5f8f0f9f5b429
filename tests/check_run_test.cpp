// fixrec-check's whole run in-process, on the fake platform: what it
// tells and the status it gives where the reads, the writes or the
// arguments go wrong, where many findings wait, where a file's start is
// split among reads, and where a cut falls in a UTF-8 character.
#include "check_findings.h"
#include "check_model.h"
#include "check_run.h"
#include "fake_platform.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The findings of lines 1 to n, each too long for W=3 by the same length,
// each line the first letters of the alphabet.
std::string cuts(const std::string& name, int from, int to, int length)
{
    std::string drops = "\" from column 4";
    drops.insert(0, std::string("abcdefghijklmnopqrstuvwxyz").substr(3, static_cast<std::size_t>(length) - 3));
    std::string out;
    for (int line = from; line <= to; line++)
        out += name + ":" + std::to_string(line) + ": line of " + std::to_string(length) + " bytes is cut to 3: drops \"" +
               drops + "\n";
    return out;
}

// Whether two long runs of findings are the same; where not, the first
// line that differs, rather than a diff of them all.
testing::AssertionResult same_lines(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    std::size_t from = actual.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos || at == 0 ? 0 : from + 1;
    auto line_at = [&](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
    return testing::AssertionFailure() << "they differ from byte " << from << ": " << testing::PrintToString(line_at(actual))
                                       << " where " << testing::PrintToString(line_at(expected)) << " is due";
}

// The test's own folder for the files it makes, removed when the tests end.
const std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("check_run_test-" + std::to_string(std::random_device()()));

struct remove_folder : testing::Environment {
    void TearDown() override { std::filesystem::remove_all(folder); }
};
testing::Environment* const removes_folder = testing::AddGlobalTestEnvironment(new remove_folder);

std::string make_file(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(folder);
    std::string path = (folder / name).string();
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
}

// Whatever fixrec-check writes, output that cannot be written is status 2
// and one line on standard error: at once, or after the first of many
// findings' writes.
TEST(CheckRun, OutputThatCannotBeWritten)
{
    struct row {
        std::vector<std::string> args;
        long fails_at;  // the write that fails; -1: standard output is closed
    };
    const row rows[] = {
        {{"--help"}, -1}, {{"--version"}, -1}, {{"3"}, -1}, {{"3"}, 0}, {{"3"}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args[0] + ", failing at write " + std::to_string(r.fails_at));
        fake::reset();
        fake::input = repeat("abcdef\n", 20000);
        fake::stdout_closed = r.fails_at < 0;
        fake::write_fails_at = r.fails_at;
        EXPECT_EQ(check(r.args), 2);
        EXPECT_EQ(fake::err, std::string("fixrec-check: cannot write standard output: ") + fake::reason + "\n");
    }
}

// More findings than wait for a file's end are told all the same, in
// order: the first written out early, the rest after.
TEST(CheckRun, ManyFindingsAllToldInOrder)
{
    int status = 0;
    EXPECT_TRUE(same_lines(check_findings(repeat("abcdef\n", 20000), 3, 0, &status), cuts("-", 1, 20000, 6)));
    EXPECT_EQ(status, 1);
    // Two a line, so that the list fills between a line's two.
    std::string two;
    for (int line = 1; line <= 20001; line++)
        two += "-:" + std::to_string(line) + ": line of 6 bytes is cut to 3: drops \"def\" from column 4\n-:" +
               std::to_string(line) +
               ": zero byte at column 2 ends the line: the rest becomes spaces\n";
    EXPECT_TRUE(same_lines(check_findings(repeat(std::string("a\0cdef\n", 7), 20001), 3, 0, &status), two));
}

// A name longer than the report copies in one go, on many findings.
TEST(CheckRun, ManyFindingsOfAFileWithALongName)
{
    const std::string name(154, 'n');
    std::string path = make_file(name, repeat("abcdef\n", 5000));
    fake::reset();
    EXPECT_EQ(check({"3", path}), 1);
    EXPECT_TRUE(same_lines(fake::out, cuts(path, 1, 5000, 6)));
    EXPECT_EQ(fake::err, "");
}

#ifndef _WIN32
// A name that holds an LF, as a tree from elsewhere may carry, makes no
// line of its own that reads as a finding in another file: its findings
// and its problems are one line each, the name in quotes.
TEST(CheckRun, ANameCannotForgeAFinding)
{
    std::string path = make_file("evil\nfake.cbl:99: injected", "abcdef\n");
    std::string shown = "\"" + (folder / "evil\\nfake.cbl:99: injected").string() + "\"";
    fake::reset();
    EXPECT_EQ(check({"3", path, path + "\x1b"}), 2);
    EXPECT_EQ(fake::out, shown + ":1: line of 6 bytes is cut to 3: drops \"def\" from column 4\n");
    EXPECT_EQ(fake::err, "fixrec-check: " + shown.substr(0, shown.size() - 1) + "\\033\": No such file or directory\n");
}
#endif

// A read that fails: what was read before is judged and told, however
// short (the start of a file is judged on more than a first read gives),
// then the failure; its last line, whose end is not known, is not.
TEST(CheckRun, WhatWasReadBeforeAReadFailedIsTold)
{
    for (std::size_t bytes : {7, 100, 4095, 4096, 70000}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes read");
        fake::reset();
        fake::input = repeat("abcdef\n", 20000);
        fake::read_chunks = {bytes};
        fake::read_fails_at = 1;
        EXPECT_EQ(check({"3"}), 2);
        EXPECT_TRUE(same_lines(fake::out, cuts("-", 1, static_cast<int>(bytes / 7), 6)));
        EXPECT_EQ(fake::err, std::string("fixrec-check: -: ") + fake::reason + "\n");
    }
}

// A file's start is judged the same however its first bytes come.
TEST(CheckRun, StartJudgedTheSameWhateverTheReads)
{
    const std::string starts[] = {
        std::string("\xff\xfe" "a\0b\0\n\0", 8),      // UTF-16, little-endian, with its mark
        std::string("\xfe\xff\0a\0b\0\n", 8),         // big-endian, with its mark
        std::string("a\0b\0c\0\n\0", 8),              // little-endian, no mark
        std::string("\0a\0b\0c\0\n", 8),              // big-endian, no mark
        std::string("a\0" "b\0c\0\n\0", 8),           // the same in two writes
        "\xff\xfe",                                   // a mark alone
        "\xfe\xff",
        "\xef\xbb\xbf" "abcdef\n",                    // UTF-8's mark
        std::string("a\0\n", 3),                      // a short line with a zero byte: not UTF-16
        std::string("ab\0\n", 4),
        repeat(std::string("a\0", 2), 3000) + "\n",   // more than the start that is judged
    };
    for (const std::string& text : starts) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 16)));
        int status = 0;
        std::string whole = check_findings(text, 3, 0, &status);
        EXPECT_EQ(whole, check_model_text(text, 3));
        for (std::size_t chunk : {1, 2, 3, 7, 4095}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk));
            int chunked_status = 0;
            EXPECT_EQ(check_findings(text, 3, chunk, &chunked_status), whole);
            EXPECT_EQ(chunked_status, status);
        }
    }
}

// A cut inside a UTF-8 character is told when the bytes around it are a
// well-formed character, its lead byte before the cut, whatever the rest
// of the file holds; and the same whatever the reads.
TEST(CheckRun, CutInsideAUtf8Character)
{
    struct row {
        const char* text;
        int width;
        bool inside;
    };
    const row rows[] = {
        {"\xc3\xa9\n", 1, true},
        {"\xe2\x82\xac\n", 1, true},
        {"\xe2\x82\xac\n", 2, true},
        {"\xf0\x9f\x98\x80\n", 1, true},        // U+1F600
        {"\xf0\x9f\x98\x80\n", 3, true},
        {"ab\xf4\x8f\xbf\xbfz\n", 5, true},     // U+10FFFF, the last
        {"\xf0\x9f\x98\x80\n", 0, false},       // before it, not inside
        {"\xf0\x9f\x98\x80z\n", 4, false},      // after it
        {"\xf4\x90\x80\x80\n", 1, false},       // past U+10FFFF
        {"\xf4\x90\x80\x80\n", 3, false},
        {"\xe0\x80\x80\n", 1, false},           // overlong
        {"\xed\xa0\x80\n", 1, false},           // a surrogate
        {"\xf0\x9f\x98\n", 1, false},           // the line ends before the character does
        {"\xa9\xa9\xa9\xa9\n", 2, false},       // no lead byte
        {"\xff\xc3\xa9\xff\n", 2, true},        // in a line that is not UTF-8 otherwise
        {"\xc3\xa9\xe9\n" "\xe9\xa9\xa9\n", 1, true},
        {"a\r\xc3\r\r\xa9\r\n", 2, true},       // its CRs are not content
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.text)) + " at width " + std::to_string(r.width));
        int status = 0;
        std::string out = check_findings(r.text, r.width, 0, &status);
        EXPECT_EQ(out.find(", inside a UTF-8 character: drops ") != std::string::npos, r.inside) << out;
        EXPECT_EQ(out, check_model_text(r.text, r.width));
        for (std::size_t chunk : {1, 2, 3}) {
            int chunked_status = 0;
            EXPECT_EQ(check_findings(std::string(4096, '\n') + r.text, r.width, chunk, &chunked_status),
                      check_findings(std::string(4096, '\n') + r.text, r.width, 0, &status))
                << "reads of " << chunk;
        }
    }
}

// A file that standard output writes to would be read back without end:
// named, or as standard input, it is refused; the other files are still
// checked.
TEST(CheckRun, InputFileIsOutputFile)
{
    fake::reset();
    fake::input = "abcdef\n";
    fake::input_is_output = true;
    EXPECT_EQ(check({"3"}), 2);
    EXPECT_EQ(fake::out, "");
    EXPECT_EQ(fake::err, "fixrec-check: -: input file is output file\n");
    EXPECT_TRUE(fake::read_asks.empty());
}

#ifndef _WIN32
// A file named: standard output, which the report does not write to
// here, is made that file for the run. (Windows: check_win32_test.)
TEST(CheckRun, NamedFileIsOutputFile)
{
    std::string report = make_file("report.txt", "abcdef\n");
    std::string other = make_file("other.txt", "abcdefg\n");
    std::fflush(stdout);
    int saved = dup(1);
    int to = open(report.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(to, 0);
    dup2(to, 1);
    fake::reset();
    int status = check({"3", report, other});
    dup2(saved, 1);
    close(saved);
    close(to);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(fake::out, other + ":1: line of 7 bytes is cut to 3: drops \"defg\" from column 4\n");
    EXPECT_EQ(fake::err, "fixrec-check: " + report + ": input file is output file\n");
}
#endif

// From a console, a Ctrl-Z ends the input, as it ends fixrec's: what is
// typed after it is not read, nor told as dropped.
TEST(CheckRun, CtrlZTypedOnAConsoleEndsTheInput)
{
    struct row {
        std::string typed;
        std::vector<std::size_t> reads;
        std::string out;
        std::size_t read;  // bytes read in all
    };
    const row rows[] = {
        {"ab\n\x1a\r\nmore text\n", {3, 3, 10}, "", 6},
        {"ab\n\x1a\nmore\n", {3, 2, 5}, "", 5},
        {"abcdef\n\x1a\n", {7, 2}, "-:1: line of 6 bytes is cut to 3: drops \"def\" from column 4\n", 9},
        {"ab\x1a\r\nmore\n", {5, 5}, "-:1: last line has no LF before the Ctrl-Z: it is dropped\n", 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.typed));
        fake::reset();
        fake::input = r.typed;
        fake::read_chunks = r.reads;
        fake::stdin_console = true;
        EXPECT_EQ(check({"3"}), r.out.empty() ? 0 : 1);
        EXPECT_EQ(fake::out, r.out);
        EXPECT_EQ(fake::err, "");
        EXPECT_EQ(fake::input_pos, r.read);
    }
}

}  // namespace

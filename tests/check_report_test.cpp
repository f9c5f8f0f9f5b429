// fixrec-check's findings under the run's settings, word for word: a tab
// found (--tabs), the kinds accepted (--accept), a summary's lines for a
// file and for the run (--summary), and the line for a file held back
// from conversion; and what long lines of spaces past the width give,
// across reads.
#include "check_direct.h"
#include "check_model.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The run's words for some files, with some settings.
TEST(CheckReport, WordsWithTheSettings)
{
    struct row {
        const char* what;
        std::vector<std::string> texts;
        int width;
        check_settings settings;
        std::string out;
        bool any;
    };
    const row rows[] = {
        {"a tab that goes into the record",
         {"a\tb\n"}, 4, {.tabs = true},
         "-:1: tab at column 2 goes into the record as one byte\n", true},
        {"several in a line, the first told, CRs counted in its column",
         {"ab\n" "\r\t\tb\t\r\n"}, 8, {.tabs = true},
         "-:2: CR at column 1 is not part of a CR LF: it is removed\n"
         "-:2: 3 tabs, the first at column 2, go into the record as one byte each\n", true},
        {"tabs past the width, or after a zero byte, reach no record",
         {"abcd\t\n" "a\0\t\n"s}, 4, {.tabs = true},
         "-:1: line of 5 bytes is cut to 4: drops \"\\t\" from column 5\n"
         "-:2: zero byte at column 2 ends the line: the rest becomes spaces\n", true},
        {"tabs are kept without --tabs", {"a\tb\n"}, 4, {}, "", false},
        {"a tab in a last line without its LF, which gives no record",
         {"a\tb"}, 4, {.tabs = true},
         "-:1: last line has no LF: it is dropped; sed '$a\\' adds one\n", true},
        {"kinds accepted are told, and set no status",
         {"abcdef\n" "a\tb"}, 4, {.tabs = true, .accept = "cut,no-lf,tab"},
         "-:1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n"
         "-:2: last line has no LF: it is dropped; sed '$a\\' adds one\n", false},
        {"a kind not accepted beside them does",
         {"abcdef\n" "a\0\n"s}, 4, {.accept = "cut"},
         "-:1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n"
         "-:2: zero byte at column 2 ends the line: the rest becomes spaces\n", true},
        {"a file held back, after its findings",
         {"abcdef\n", "ab\n", "ab"}, 4, {.converting = true},
         "-:1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n"
         "-: held back, no records written\n"
         "-3:1: last line has no LF: it is dropped; sed '$a\\' adds one\n"
         "-3: held back, no records written\n", true},
        {"a file whose findings are all accepted is not held back",
         {"abcdef\n"}, 4, {.accept = "cut", .converting = true},
         "-:1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n", false},
        {"a summary: one line for each file with findings, then the run's",
         {"abcdefgh\n" "abcdef\n" "ab\r\n" "a\rb\n" "cd", "ab\n", "\xef\xbb\xbf" "a\n"}, 4, {.summary = true},
         "-: 2 cut (2 before column 73, 0 from 73 on), 1 cr, 1 no-lf; longest line 8 bytes\n"
         "-3: 1 bom; longest line 4 bytes\n"
         "fixrec-check: 3 files, 2 with findings: 1 bom, 2 cut, 1 cr, 1 no-lf\n", true},
        {"its counts with tabs, accepted kinds and files held back",
         {"a\tb\t\n" "c\td\n" "abcdef\n", "\x1a" "x", "ab\n"}, 4,
         {.tabs = true, .summary = true, .accept = "tab", .converting = true},
         "-: 1 cut (1 before column 73, 0 from 73 on), 2 tab; longest line 6 bytes; held back, no records written\n"
         "-2: 1 ctrl-z; longest line 0 bytes; held back, no records written\n"
         "fixrec-check: 3 files, 2 with findings, 0 converted, 0 records written, 2 held back (1 cut, 1 ctrl-z): "
         "1 cut, 2 tab, 1 ctrl-z\n", true},
        {"a file accepted whole is not held back, though told",
         {"abcdef\n"}, 4, {.summary = true, .accept = "cut", .converting = true},
         "-: 1 cut (1 before column 73, 0 from 73 on); longest line 6 bytes\n"
         "fixrec-check: 1 file, 1 with findings, 0 converted, 0 records written, 1 accepted with findings: 1 cut\n",
         false},
        {"UTF-16 has no lines to measure",
         {std::string("\xff\xfe" "a\0\n\0", 6)}, 4, {.summary = true},
         "-: 1 utf-16\n"
         "fixrec-check: 1 file, 1 with findings: 1 utf-16\n", true},
        {"UTF-16 accepted is the 8-bit text that fixrec reads, with its own findings and lines",
         {std::string("\xff\xfe" "a\0\n\0" "b\0\x1a\0" "c\0", 12)}, 4,
         {.summary = true, .accept = "utf-16", .converting = true},
         "-: 1 utf-16, 1 zero, 1 no-lf, 1 ctrl-z; longest line 4 bytes; held back, no records written\n"
         "fixrec-check: 1 file, 1 with findings, 0 converted, 0 records written, 1 held back (1 zero): "
         "1 utf-16, 1 zero, 1 no-lf, 1 ctrl-z\n", true},
        {"a longest line of one byte; a last one without its LF is a line too",
         {"a\n", "abcdef" "\x1a" "x"}, 0, {.summary = true},
         "-: 1 cut (1 before column 73, 0 from 73 on); longest line 1 byte\n"
         "-2: 1 no-lf, 1 ctrl-z; longest line 6 bytes\n"
         "fixrec-check: 2 files, 2 with findings: 1 cut, 1 no-lf, 1 ctrl-z\n", true},
        {"nothing found", {"ab\n", "cd\n"}, 4, {.summary = true},
         "fixrec-check: 2 files, 0 with findings\n", false},
        {"nothing taken", {}, 4, {.summary = true}, "fixrec-check: 0 files, 0 with findings\n", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (std::size_t chunk : {0u, 1u, 3u}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk));
            check_result c = check_direct(r.texts, r.width, chunk, r.settings);
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(c.out, r.out);
            EXPECT_EQ(c.any, r.any);
        }
    }
}

// Every line that names a file, and every part of a message on standard
// error, shows a name as it is, or, where it holds a byte below 32 or 127,
// between double quotes with C's escapes: a name cannot make a line of its
// own. Names of every length, about the report's copy of fixed size (64
// bytes) and its problem line's (1024).
TEST(CheckReport, NamesShownAsTheyAre)
{
    struct row {
        std::string name;
        std::string shown;
    };
    const std::string n58(58, 'n'), n1200(1200, 'n');
    const row rows[] = {
        {"src/a/GC01BOX.COB", "src/a/GC01BOX.COB"},
        {"src\\a\\GC01BOX.COB", "src\\a\\GC01BOX.COB"},
        {"say \"hi\".cbl", "say \"hi\".cbl"},
        {"caf\xc3\xa9 \xff.cbl", "caf\xc3\xa9 \xff.cbl"},
        {"evil\nfake.cbl:99: injected", "\"evil\\nfake.cbl:99: injected\""},
        {"a\rb\tc", "\"a\\rb\\tc\""},
        {"\x1b[31mred", "\"\\033[31mred\""},
        {" ~", " ~"},
        {"\x01", "\"\\001\""},
        {"\x1f", "\"\\037\""},
        {"\x7f", "\"\\177\""},
        {"dir\\\"q\"\n", "\"dir\\\\\\\"q\\\"\\n\""},
        {"caf\xc3\xa9\n", "\"caf\xc3\xa9\\n\""},
        {n58 + "\x01", "\"" + n58 + "\\001\""},
        {n58 + "n\x01", "\"" + n58 + "n\\001\""},
        {n1200 + "\n", "\"" + n1200 + "\\n\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.name.substr(0, 70)));
        fake::reset();
        report_start();
        // A finding and the line of a file held back; those of a summary.
        report_open(r.name.c_str(), 4);
        finding cut{.line = 1, .length = 6, .column = 5, .kind = finding_kind::cut, .drops_n = 2, .drops = {'e', 'f'}};
        ASSERT_TRUE(report_add(cut));
        report_close(true);
        report_set_summary(true);
        report_open(r.name.c_str(), 4);
        ASSERT_TRUE(report_add(cut));
        report_close(true);
        EXPECT_EQ(fake::out, r.shown + ":1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n" +
                             r.shown + ": held back, no records written\n" +
                             r.shown + ": 1 cut (1 before column 73, 0 from 73 on); held back, no records written\n");
        // Each part that is a name, the words between them as they are.
        report_problem(r.name.c_str(), "No such file or directory");
        const char* parts[] = {r.name.c_str(), ": ", "x.rec", " holds the records of ", r.name.c_str(), " already"};
        report_problem_line(parts, 6);
        EXPECT_EQ(fake::err, "fixrec-check: " + r.shown + ": No such file or directory\n"
                             "fixrec-check: " + r.shown + ": x.rec holds the records of " + r.shown + " already\n");
        EXPECT_EQ(std::count(fake::err.begin(), fake::err.end(), '\n'), 2);
    }
}

// Stale records, told between files: a line each, in order with the
// findings around it, that one after the last file too, whether or not
// the run sums up; the summary's closing line counts them after those held
// back. None is a finding, nor sets the status.
TEST(CheckReport, StaleRecords)
{
    struct step {
        std::string text;               // a file's, named "-", "-2"...
        const char* records = nullptr;  // or stale records, which come instead
        bool removed = false;
    };
    struct row {
        const char* what;
        std::vector<step> steps;
        check_settings settings;
        std::string out;
        bool any;
    };
    const std::string kept = ": stale: no file taken gives these records\n";
    std::string cuts;
    for (int line = 1; line <= 20000; line++)
        cuts += "-:" + std::to_string(line) + ": line of 6 bytes is cut to 4: drops \"ef\" from column 5\n";
    const row rows[] = {
        {"among the findings",
         {{"abcdef\n"}, {"", "out/a/old.cbl.rec"}, {"", "out/a/z.rec"}, {"ab\n"}, {"abcde\n"}, {"", "out/b/x.rec"}}, {},
         "-:1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\n" "out/a/old.cbl.rec" + kept + "out/a/z.rec" + kept +
         "-3:1: line of 5 bytes is cut to 4: drops \"e\" from column 5\n" "out/b/x.rec" + kept, true},
        {"alone, with no status", {{"ab\n"}, {"", "out/x.rec"}}, {}, "out/x.rec" + kept, false},
        {"removed", {{"", "out/x.rec", true}, {"ab\n"}, {"", "out/y.rec", true}}, {},
         "out/x.rec: stale: removed\n" "out/y.rec: stale: removed\n", false},
        {"after more findings than wait at once", {{repeat("abcdef\n", 20000)}, {"", "out/x.rec"}}, {},
         cuts + "out/x.rec" + kept, true},
        {"a name shown as every name is", {{"", "out/evil\nfake.cbl:99: injected.rec"}}, {},
         "\"out/evil\\nfake.cbl:99: injected.rec\"" + kept, false},
        {"counted in a summary", {{"ab\n"}, {"", "out/a.rec"}, {"", "out/b.rec"}}, {.summary = true},
         "out/a.rec" + kept + "out/b.rec" + kept + "fixrec-check: 1 file, 0 with findings, 2 stale\n", false},
        {"after those held back, before the kinds",
         {{"abcdef\n"}, {"", "out/a.rec", true}, {"ab\n"}}, {.summary = true, .converting = true},
         "-: 1 cut (1 before column 73, 0 from 73 on); longest line 6 bytes; held back, no records written\n" "out/a.rec: stale: removed\n"
         "fixrec-check: 2 files, 1 with findings, 0 converted, 0 records written, 1 held back (1 cut), 1 stale removed: "
         "1 cut\n", true},
        {"some removed, some not",
         {{"", "out/a.rec", true}, {"", "out/b.rec"}, {"", "out/c.rec", true}}, {.summary = true},
         "out/a.rec: stale: removed\n" "out/b.rec" + kept + "out/c.rec: stale: removed\n"
         "fixrec-check: 0 files, 0 with findings, 1 stale, 2 stale removed\n", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fake::reset();
        report_start();
        report_set_summary(r.settings.summary);
        report_set_converting(r.settings.converting);
        int files = 0;
        std::string names[8];
        for (const step& s : r.steps) {
            if (s.records) {
                report_stale(s.records, s.removed);
                continue;
            }
            names[files] = files == 0 ? std::string("-") : std::string("-").append(std::to_string(files + 1));
            report_open(names[files++].c_str(), 4);
            scan_open(4);
            std::size_t room;
            unsigned char* to = scan_room(&room);
            ASSERT_LE(s.text.size(), room);
            std::memcpy(to, s.text.data(), s.text.size());
            scan_put(s.text.size());
            scan_end();
            report_close(r.settings.converting && report_held());
        }
        report_totals();
        if (r.out.size() < 4096)
            EXPECT_EQ(fake::out, r.out);
        else
            EXPECT_TRUE(fake::out == r.out) << "its end: " << testing::PrintToString(fake::out.substr(fake::out.size() - 200));
        EXPECT_EQ(report_any(), r.any);
    }
}

// --accept's list: the short names, comma-separated, each added to those
// before; an empty or unknown name takes none of the list. Whether the
// file is held back is known as soon as its finding is found, while its
// records are being made.
TEST(CheckReport, KindsAccepted)
{
    struct row {
        std::vector<const char*> lists;
        bool taken;
        bool any;  // for a cut and a zero byte, once the lists are taken
    };
    const row rows[] = {
        {{"cut,zero"}, true, false},
        {{"cut", "zero"}, true, false},
        {{"zero,cut,cut"}, true, false},
        {{"cut"}, true, true},
        {{"utf-16,bom,cut,zero,cr,tab,no-lf,ctrl-z"}, true, false},
        {{""}, false, true},
        {{"cut,"}, false, true},
        {{",cut"}, false, true},
        {{"cut,,zero"}, false, true},
        {{"Cut,zero"}, false, true},
        {{"cut,zero-byte"}, false, true},
        {{"cut zero"}, false, true},
        {{"zero", "cuts"}, false, true},
    };
    for (const row& r : rows) {
        std::string shown;
        for (const char* list : r.lists)
            shown += std::string("'") + list + "' ";
        SCOPED_TRACE(shown);
        fake::reset();
        report_start();
        bool taken = true;
        for (const char* list : r.lists)
            taken = report_accept(list) && taken;
        EXPECT_EQ(taken, r.taken);
        report_open("-", 2);
        scan_open(2);
        std::size_t room;
        unsigned char* to = scan_room(&room);
        std::string text = std::string(4096, '\n') + std::string("a\0bc\n", 5);
        std::memcpy(to, text.data(), text.size());
        scan_put(text.size());
        EXPECT_EQ(report_held(), r.any);
        scan_end();
        report_flush();
        EXPECT_EQ(report_any(), r.any);
        EXPECT_EQ(report_held(), r.any);
    }
    // A new run accepts nothing until told.
    EXPECT_TRUE(check_direct("abc\n", 2, 0, {}).any);
}

// More findings than wait for a file's end: the summary counts them all,
// as many as are written without it.
TEST(CheckReport, SummaryOfManyFindings)
{
    std::string text = repeat(std::string("abcdef\n" "a\0\n", 10), 20000) + "x";
    check_result each = check_direct(text, 3, 0, {});
    std::size_t lines = 0;
    for (char c : each.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 40001u);
    check_result summary = check_direct({text, text}, 3, 0, {.summary = true});
    EXPECT_EQ(summary.out, "-: 20000 cut (20000 before column 73, 0 from 73 on), 20000 zero, 1 no-lf; longest line 6 bytes\n"
                           "-2: 20000 cut (20000 before column 73, 0 from 73 on), 20000 zero, 1 no-lf; longest line 6 bytes\n"
                           "fixrec-check: 2 files, 2 with findings: 40000 cut, 40000 zero, 2 no-lf\n");
}

// Lines of megabytes, longer than the scan's reads, read in pieces too:
// spaces past the width, whatever CRs they hold, lose nothing; any other
// byte among them, however far on, makes the cut. The longest line counts
// them all.
TEST(CheckReport, LongLinesOfSpacesPastTheWidth)
{
    const std::string spaces((1 << 20) + 3, ' ');
    const auto n = static_cast<std::int64_t>(spaces.size());
    // What a cut drops, quoted, and the column where it starts.
    auto cut = [](std::int64_t length, std::int64_t width, const std::string& drops, std::int64_t column) {
        return "-:1: line of " + std::to_string(length) + " bytes is cut to " + std::to_string(width) + ": drops \"" +
               drops + "\" from column " + std::to_string(column) + "\n";
    };
    auto cr = [](std::int64_t column) {
        return "-:1: CR at column " + std::to_string(column) + " is not part of a CR LF: it is removed\n";
    };
    struct row {
        std::string text;
        std::int64_t width;
        std::string out;
    };
    const row rows[] = {
        {"abc" + spaces + "\n", 3, ""},
        {"abc" + spaces + "\r\n", 3, ""},
        {"abc" + spaces + "\r" + spaces + "\r\n", 3, cr(n + 4)},
        {"abc" + spaces + "x\n", 3, cut(n + 4, 3, "x", n + 4)},
        {"abc" + spaces + "\t" + spaces + "\r\n", 3, cut(2 * n + 4, 3, "\\t" + spaces.substr(0, 19), n + 4)},
        {spaces + "x" + spaces + "\n", n, cut(2 * n + 1, n, "x" + spaces.substr(0, 19), n + 1)},
        // The column counts the CR before it; the bytes quoted leave it out.
        {spaces + "\r" + "x\n", n, cut(n + 1, n, "x", n + 2) + cr(n + 1)},
        {spaces + "\r" + "x\r\rabcdefghijklmnopqrstuvwxyz\n" + "ab\n", n,
         cut(n + 27, n, "xabcdefghijklmnopqrs", n + 2) + "-:1: 3 CRs not part of a CR LF, the first at column " +
             std::to_string(n + 1) + ", are removed\n"},
        {spaces + "\r" + "x\n", n + 1, cr(n + 1)},
        {"x" + spaces + "\n", 2147483647, ""},
    };
    for (const row& r : rows) {
        auto width = static_cast<int>(r.width);
        SCOPED_TRACE(testing::PrintToString(r.text.substr(0, 4)) + "..., " + std::to_string(r.text.size()) +
                     " bytes, width " + std::to_string(width));
        for (std::size_t chunk : {0u, 65536u, 1000003u}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk));
            EXPECT_EQ(check_direct(r.text, width, chunk, {}).out, r.out);
        }
        EXPECT_EQ(check_model_text(r.text, width), r.out);
        check_result summary = check_direct(r.text, width, 65536, {.summary = true});
        std::string longest = "longest line " + std::to_string(check_model_longest(r.text)) + " bytes\n";
        EXPECT_EQ(summary.out.find(longest) != std::string::npos, !r.out.empty()) << summary.out;
    }
}

// Every byte, at every place of a quote of each length, is written as a
// name's byte is between quotes: C's escapes for the bytes below 32, 127,
// the backslash and the double quote; any other as it is. The bytes past
// the quote's length, which need escapes here, are not written.
TEST(CheckReport, WhatACutDropsIsQuotedByteForByte)
{
    auto escaped = [](unsigned char b) -> std::string {
        const char* named[] = {"\\000", "\\001", "\\002", "\\003", "\\004", "\\005", "\\006", "\\007",
                               "\\010", "\\t", "\\n", "\\013", "\\014", "\\r"};
        if (b < std::size(named))
            return named[b];
        if (b < 32 || b == 127) {
            const char octal[] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + (b >> 3 & 7)),
                                  static_cast<char>('0' + (b & 7)), '\0'};
            return octal;
        }
        if (b == '"' || b == '\\')
            return std::string("\\") + static_cast<char>(b);
        return std::string(1, static_cast<char>(b));
    };
    for (int n = 1; n <= drops_max; n++) {
        for (int at = 0; at < n; at++) {
            std::string want, got;
            fake::reset();
            report_start();
            report_open("-", 4);
            for (int b = 0; b < 256; b++) {
                finding f{.line = b + 1, .length = 30, .column = 5, .kind = finding_kind::cut,
                          .drops_n = static_cast<std::uint8_t>(n)};
                std::fill(f.drops, f.drops + drops_max, '"');
                std::fill(f.drops, f.drops + n, 'a');
                f.drops[at] = static_cast<unsigned char>(b);
                ASSERT_TRUE(report_add(f));
                want += "-:" + std::to_string(b + 1) + ": line of 30 bytes is cut to 4: drops \"" +
                        std::string(static_cast<std::size_t>(at), 'a') + escaped(static_cast<unsigned char>(b)) +
                        std::string(static_cast<std::size_t>(n - at - 1), 'a') + "\" from column 5\n";
            }
            report_flush();
            ASSERT_EQ(fake::out, want) << n << " bytes, byte " << at << " of them";
        }
    }
}

}  // namespace

// What defines fixrec-check, on random text over the bytes that matter: it
// finds nothing exactly when fixrec's records lose and change nothing
// (check_property.h), fixrec's output being the model's, which is checked
// against fixrec's own core on the same text. What it finds is what the
// plain model of its findings finds, with tabs looked for or not, whatever
// the sizes of its reads; the kinds accepted decide its status alone, and
// a summary counts exactly the findings that it would write.
#include "check_direct.h"
#include "check_findings.h"
#include "check_model.h"
#include "check_property.h"
#include "fake_platform.h"
#include "model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

namespace {

// fixrec's own core on the same text.
std::string fixrec_output(const std::string& text, int width)
{
    fake::reset();
    fake::input = text;
    EXPECT_EQ(fake::run({"fixrec", std::to_string(width)}), 0);
    return fake::out;
}

// Random text, mostly plain bytes, spaces and line ends so that clean
// texts and cuts of spaces alone are common, and every byte that a rule
// turns on.
std::string random_text(std::mt19937& random, std::size_t pieces)
{
    static const std::string bytes[] = {"\r", "\r\n", std::string(1, '\0'), "\x1a", "\t", "\xc3\xa9", "\xa9",
                                        "\xe2\x82\xac", "\xed\xa0\x80", "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "\xff",
                                        "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xe0\x80\x80"};
    constexpr std::size_t kinds = std::size(bytes);
    std::string text;
    for (std::size_t k = 0; k < pieces; k++) {
        std::size_t pick = random() % (kinds + 35);
        text += pick < kinds ? bytes[pick] : pick < kinds + 13 ? "a" : pick < kinds + 23 ? " " : "\n";
    }
    return text;
}

// The short names of the kinds, by finding_kind, as --accept takes them.
const char* const kind_names[finding_kinds] = {"utf-16", "bom", "cut", "zero", "cr", "tab", "no-lf", "ctrl-z"};

// A line longer than the width, less its line end.
bool has_long_line(const std::string& text, int width)
{
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::size_t length = lf - start - (lf > start && text[lf - 1] == '\r');
        if (length > static_cast<std::size_t>(width))
            return true;
    }
    return false;
}

std::string show(const std::string& text, int width, bool tabs)
{
    return "text " + testing::PrintToString(text) + ", width " + std::to_string(width) + (tabs ? ", tabs" : "");
}

TEST(CheckProperty, NoFindingExactlyWhenNothingIsLost)
{
    std::mt19937 random(20261221);
    int runs = 0, clean = 0, space_cuts = 0;
    for (; runs < 200000; runs++) {
        std::string text = random_text(random, random() % 24);
        int width = static_cast<int>(random() % 7);
        bool tabs = random() % 2;
        std::string model = model_output(text, width);
        if (runs % 16 == 0) {
            ASSERT_EQ(fixrec_output(text, width), model) << testing::PrintToString(text);
        }
        bool lossless = nothing_lost(text, model, tabs);
        // Without tabs, the whole run as the arguments make it.
        int status = 0;
        std::string found;
        if (tabs) {
            check_result r = check_direct(text, width, 0, {.tabs = true});
            found = r.out;
            status = r.any;
        } else {
            found = check_findings(text, width, 0, &status);
        }
        ASSERT_EQ(found.empty(), lossless) << show(text, width, tabs) << "\nfindings:\n" << found;
        ASSERT_EQ(status, lossless ? 0 : 1);
        ASSERT_EQ(found, check_model_text(text, width, tabs)) << show(text, width, tabs);
        clean += lossless;
        space_cuts += lossless && has_long_line(text, width);
    }
    RecordProperty("runs", runs);
    // Both sides of the property are met often, and lines cut of spaces alone.
    EXPECT_GT(clean, runs / 20);
    EXPECT_LT(clean, runs - runs / 20);
    EXPECT_GT(space_cuts, runs / 500);
}

// Behind 4096 empty lines, which lose nothing, so that the start has been
// judged and the rest is taken read by read: reads of a few bytes split
// every CR LF, run of CRs, of spaces past the width and of Ctrl-Z padding
// somewhere.
TEST(CheckProperty, FindingsDoNotDependOnTheReads)
{
    std::mt19937 random(1221);
    const std::string lead(4096, '\n');
    for (int runs = 0; runs < 20000; runs++) {
        std::string text = lead + random_text(random, random() % 40);
        int width = static_cast<int>(random() % 7);
        bool tabs = random() % 4 == 0;
        check_result whole = check_direct(text, width, 0, {.tabs = tabs});
        ASSERT_EQ(whole.out, check_model_text(text, width, tabs))
            << show(text.substr(lead.size()), width, tabs) << " after the lead";
        std::size_t chunk = 1 + random() % 7;
        check_result chunked = check_direct(text, width, chunk, {.tabs = tabs});
        ASSERT_EQ(chunked.out, whole.out)
            << "reads of " << chunk << ", " << show(text.substr(lead.size()), width, tabs) << " after the lead";
        ASSERT_EQ(chunked.any, whole.any);
        if (!tabs && runs % 8 == 0) {
            int status = 0;
            ASSERT_EQ(check_findings(text, width, chunk, &status), whole.out);
            ASSERT_EQ(status, whole.any);
        }
    }
}

// The kinds accepted, at random: a finding of another kind, and only
// that, gives status 1 and holds the file back. The summary of the same
// run counts the findings it would write, kind by kind, and its longest
// line, in reads of any size; a file held back says so. The whole run,
// its options given as arguments, says the same.
TEST(CheckProperty, AcceptedKindsAndTheSummary)
{
    std::mt19937 random(2912);
    for (int runs = 0; runs < 20000; runs++) {
        std::string text = random_text(random, random() % 24);
        int width = static_cast<int>(random() % 7);
        bool tabs = random() % 2;
        unsigned accepted = random() % 256;
        std::string accept;
        for (int k = 0; k < finding_kinds; k++)
            if (accepted >> k & 1)
                accept.append(accept.empty() ? "" : ",").append(kind_names[k]);
        bool utf16_accepted = accepted >> static_cast<int>(finding_kind::utf16) & 1;
        std::vector<finding> model = check_model(text, width, tabs, utf16_accepted);
        std::int64_t count[finding_kinds] = {}, cuts_late = 0;
        bool held = false;
        const char* held_by = nullptr;  // the kind of the first finding not accepted
        for (const finding& f : model) {
            count[static_cast<int>(f.kind)]++;
            if (!held && (accepted >> static_cast<int>(f.kind) & 1) == 0)
                held_by = kind_names[static_cast<int>(f.kind)];
            cuts_late += f.kind == finding_kind::cut && f.column >= 73;
            held = held || (accepted >> static_cast<int>(f.kind) & 1) == 0;
        }
        std::size_t chunk = random() % 2 ? 0 : 1 + random() % 7;
        check_settings settings{.tabs = tabs, .accept = accept.empty() ? nullptr : accept.c_str()};
        check_result r = check_direct(text, width, chunk, settings);
        ASSERT_TRUE(r.accepted) << accept;
        ASSERT_EQ(r.out, check_model_text(text, width, tabs, utf16_accepted)) << show(text, width, tabs);
        ASSERT_EQ(r.any, held) << show(text, width, tabs) << ", accepting " << accept;
        ASSERT_EQ(r.held, held) << show(text, width, tabs) << ", accepting " << accept;

        // The summary's lines, as the findings' counts make them, for a
        // run that converts, and holds the file back or has its findings
        // all accepted (it converts no file here), or one that does not.
        // The file's line tells its cuts apart by the column where what
        // they drop starts; the run's closing line does not.
        std::string counts, file_counts;
        for (int k = 0; k < finding_kinds; k++) {
            if (count[k] == 0)
                continue;
            std::string c = std::to_string(count[k]) + " " + kind_names[k];
            counts.append(counts.empty() ? "" : ", ").append(c);
            if (k == static_cast<int>(finding_kind::cut))
                c += " (" + std::to_string(count[k] - cuts_late) + " before column 73, " + std::to_string(cuts_late) +
                     " from 73 on)";
            file_counts.append(file_counts.empty() ? "" : ", ").append(c);
        }
        auto summary = [&](bool converting) {
            bool held_back = converting && held;
            std::string line;
            if (!model.empty()) {
                line = "-: " + file_counts;
                if (model[0].kind != finding_kind::utf16 || utf16_accepted) {
                    std::int64_t longest = check_model_longest(text);
                    line += "; longest line " + std::to_string(longest) + (longest == 1 ? " byte" : " bytes");
                }
                line += held_back ? "; held back, no records written\n" : "\n";
            }
            return line + "fixrec-check: 1 file, " + std::to_string(!model.empty()) + " with findings" +
                   (converting ? ", 0 converted, 0 records written" : "") +
                   (held_back ? ", 1 held back (1 " + std::string(held_by) + ")" : "") +
                   (!model.empty() && !held ? ", 1 accepted with findings" : "") +
                   (counts.empty() ? "" : ": " + counts) + "\n";
        };
        settings.summary = true;
        settings.converting = true;
        check_result s = check_direct(text, width, chunk, settings);
        ASSERT_EQ(s.out, summary(true)) << show(text, width, tabs) << ", accepting " << accept;
        ASSERT_EQ(s.any, held);
        if (runs % 4 == 0) {
            std::vector<std::string> options = {"--summary"};
            if (tabs)
                options.push_back("--tabs");
            if (!accept.empty())
                options.push_back("--accept=" + accept);
            int status = 0;
            ASSERT_EQ(check_findings(text, width, chunk, &status, options), summary(false))
                << show(text, width, tabs) << ", accepting " << accept;
            ASSERT_EQ(status, held);
        }
    }
}

// With --expand-tabs N, the run judges the text as expand writes it: its
// findings are the model's on that text, in reads of any size, whose ends
// fall among a tab's spaces too, with no finding of a tab under --tabs.
TEST(CheckProperty, ExpandedTabsAreJudgedAsExpandWritesThem)
{
    std::mt19937 random(3103);
    for (int runs = 0; runs < 20000; runs++) {
        std::string text = random_text(random, random() % 24);
        for (std::size_t at = 0; at < text.size(); at++)
            if (random() % 3 == 0 && text[at] == 'a')
                text[at] = random() % 4 ? '\t' : '\b';
        int width = static_cast<int>(random() % 12);
        int every = random() % 8 == 0 ? 1000 : static_cast<int>(1 + random() % 9);
        bool tabs = random() % 2;
        std::size_t chunk = random() % 2 ? 0 : 1 + random() % 7;
        std::vector<std::string> options = {"--expand-tabs", std::to_string(every)};
        if (tabs)
            options.push_back("--tabs");
        int status = 0;
        std::string found = check_findings(text, width, chunk, &status, options);
        std::string expanded = check_model_expand(text, every);
        ASSERT_EQ(found, check_model_text(expanded, width, tabs))
            << show(text, width, tabs) << ", expand -t " << every << ", reads of " << chunk;
        ASSERT_EQ(status, !found.empty());
    }
}

// --widths' table, from the one pass at the run's width, says at each
// width what a run at that width finds, as the model finds it: the files
// with cuts, the lines cut, and the files that no finding of a kind not
// accepted holds back; the findings and the status are the run's own.
TEST(CheckProperty, WidthsTableIsWhatARunAtEachWidthFinds)
{
    std::mt19937 random(1603);
    const std::string lead(4096, '\n');
    for (int runs = 0; runs < 10000; runs++) {
        std::vector<std::string> texts(1 + random() % 3);
        for (std::string& t : texts) {
            t = random_text(random, random() % 30);
            // Behind a lead now and then, so that reads of a few bytes split its lines.
            if (random() % 4 == 0)
                t = lead + t;
        }
        int width = static_cast<int>(random() % 7);
        bool tabs = random() % 2;
        std::vector<std::int32_t> widths(1 + random() % 4);
        for (std::int32_t& w : widths)
            w = static_cast<std::int32_t>(random() % 9);
        unsigned accepted = random() % 4 == 0 ? random() % 256 : 0;
        std::string accept;
        for (int k = 0; k < finding_kinds; k++)
            if (accepted >> k & 1)
                accept.append(accept.empty() ? "" : ",").append(kind_names[k]);
        bool utf16_accepted = accepted >> static_cast<int>(finding_kind::utf16) & 1;
        std::size_t chunk = random() % 2 ? 0 : 1 + random() % 7;
        check_settings settings{.tabs = tabs, .accept = accept.empty() ? nullptr : accept.c_str()};
        check_result plain = check_direct(texts, width, chunk, settings);
        settings.widths = &widths;
        check_result r = check_direct(texts, width, chunk, settings);

        std::vector<std::array<std::int64_t, 4>> rows;
        for (std::int32_t w : widths) {
            std::array<std::int64_t, 4> row = {w, 0, 0, 0};
            for (const std::string& t : texts) {
                bool held = false;
                std::int64_t cuts = 0;
                for (const finding& f : check_model(t, w, tabs, utf16_accepted)) {
                    cuts += f.kind == finding_kind::cut;
                    held = held || (accepted >> static_cast<int>(f.kind) & 1) == 0;
                }
                row[1] += cuts > 0;
                row[2] += cuts;
                row[3] += !held;
            }
            rows.push_back(row);
        }
        const char* headings[] = {"width", "files with cuts", "lines cut", "files that convert"};
        std::size_t column[4];
        for (int c = 0; c < 4; c++) {
            column[c] = std::strlen(headings[c]);
            for (const auto& row : rows)
                column[c] = std::max(column[c], std::to_string(row[c]).size());
        }
        auto cell = [&](const std::string& text, int c) {
            return std::string(column[c] - text.size() + (c > 0 ? 2 : 0), ' ') + text;
        };
        std::string table;
        for (int c = 0; c < 4; c++)
            table += cell(headings[c], c);
        table += "\n";
        for (const auto& row : rows) {
            for (int c = 0; c < 4; c++)
                table += cell(std::to_string(row[c]), c);
            table += "\n";
        }
        std::string shown = show(texts[0], width, tabs) + ", " + std::to_string(texts.size()) + " files, widths " +
                            testing::PrintToString(widths) + ", accepting " + accept;
        ASSERT_EQ(r.out, plain.out + table) << shown;
        ASSERT_EQ(r.any, plain.any) << shown;
        if (runs % 8 == 0 && texts.size() == 1) {
            std::string list;
            for (std::int32_t w : widths)
                list.append(list.empty() ? "" : ",").append(std::to_string(w));
            std::vector<std::string> options = {"--widths", list};
            if (tabs)
                options.push_back("--tabs");
            if (!accept.empty())
                options.push_back("--accept=" + accept);
            int status = 0;
            ASSERT_EQ(check_findings(texts[0], width, chunk, &status, options), plain.out + table) << shown;
            ASSERT_EQ(status, plain.any);
        }
    }
}

}  // namespace

// fixrec-check over trees, whole and in-process, on a disk in memory
// (fake_files.h), and as far as it can, on a real one through the
// system's own calls (check_tree_disk_test): which files a walk takes and
// in which order, which records --convert writes and removes, and where:
// never through a link below the output folder or a folder named, not
// even one put in a name's place while the run goes on; what a stopped
// run left swept, and nothing else; one run at a time in an output
// folder; records that no file taken gives told, or removed; and every
// name told as it is, so that none can forge a line.
#include "check_run.h"
#include "check_tree.h"
#include "fake_files.h"
#include "fake_platform.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace ff = fake_files;
using ff::fifo;
using ff::file;
using ff::folder;

// Not link(), which the system's headers have too.
ff::entry link_at(const std::string& path, const std::string& to)
{
    return ff::link(path, to);
}

// A clean line at width 3, its record, and a line that is cut.
const std::string text = "abc\n";
const std::string record = "abc\r\n";
const std::string long_line = "abcdef\n";

std::string cut(const std::string& name)
{
    return name + ":1: line of 6 bytes is cut to 3: drops \"def\" from column 4\n";
}

std::string held(const std::string& name)
{
    return name + ": held back, no records written\n";
}

std::string stale(const std::string& records)
{
    return records + ": stale: no file taken gives these records\n";
}

const ff::entry lock = file("out/.fixrec-check.lock", "");

// The closing lines that runs which convert without a summary end with,
// on standard error: of one clean file at width 3, of one held back by
// its cut, of two clean files, of two of which one is converted, and of
// one clean file not converted, and of no file taken.
const std::string one_converted = "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written\n";
const std::string one_held =
    "fixrec-check: 1 file, 1 with findings, 0 converted, 0 records written, 1 held back (1 cut): 1 cut\n";
const std::string one_of_two = "fixrec-check: 2 files, 0 with findings, 1 converted, 1 record written\n";
const std::string none_converted = "fixrec-check: 1 file, 0 with findings, 0 converted, 0 records written\n";
const std::string no_file = "fixrec-check: 0 files, 0 with findings, 0 converted, 0 records written\n";
const std::string two_converted = "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written\n";

struct outcome {
    int status;
    std::string out, err;
};

// One run of fixrec-check, with that standard input, which leaves nothing
// open but its lock.
outcome check(std::vector<std::string> args, const std::string& input = "")
{
    fake::reset();
    fake::input = input;
    args.insert(args.begin(), "fixrec-check");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    outcome o;
    o.status = check_run(static_cast<int>(args.size()), argv.data());
    o.out = fake::out;
    o.err = fake::err;
    EXPECT_EQ(ff::end_run(), 0) << "handles left open";
    EXPECT_EQ(ff::misuse, "");
    return o;
}

// fixrec's own records of the text.
std::string records_of(const std::string& input, int width)
{
    fake::reset();
    fake::input = input;
    fake::run({"fixrec", std::to_string(width)});
    return fake::out;
}

// The tree with the entries of more put in, each in the place of one of
// the same name, or added.
std::vector<ff::entry> with(std::vector<ff::entry> tree, const std::vector<ff::entry>& more)
{
    for (const ff::entry& m : more) {
        bool replaced = false;
        for (ff::entry& e : tree)
            if (e.path == m.path) {
                e = m;
                replaced = true;
            }
        if (!replaced)
            tree.push_back(m);
    }
    return tree;
}

std::vector<ff::entry> without(std::vector<ff::entry> tree, const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        std::erase_if(tree, [&](const ff::entry& e) { return e.path == p; });
    return tree;
}

// A hook that makes a change once, just after the first call of fn about path.
std::function<void(const ff::call&)> once_after(const std::string& fn, const std::string& path,
                                                std::function<void()> change)
{
    auto done = std::make_shared<bool>(false);
    return [=](const ff::call& c) {
        if (!*done && c.after && c.fn == fn && c.path == path) {
            *done = true;
            change();
        }
    };
}

// A run over a tree, and what it leaves: the whole tree after it.
struct tree_case {
    const char* what;
    std::vector<ff::entry> tree;
    std::vector<std::string> args;
    int status;
    std::string out, err;
    std::vector<ff::entry> after;
    std::function<void()> setup = nullptr;  // before the run: folding, permissions, a hook
    std::string input = "";                 // standard input
};

void run_case(const tree_case& c)
{
    SCOPED_TRACE(c.what);
    ff::reset();
    ff::build(c.tree);
    if (c.setup)
        c.setup();
    if (ff::left_out())
        return;
    outcome o = check(c.args, c.input);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(ff::dump(), ff::listing(c.after));
}

// --name's patterns: * any run of characters, ? one character however
// many bytes it takes in UTF-8, ASCII letters of either case alike.
TEST(CheckTree, NameMatches)
{
    struct row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const row rows[] = {
        {"*.cbl", "a.cbl", true},
        {"*.cbl", "a.cb", false},
        {"*.cbl", "a.cblx", false},
        {"*.cbl", "a.cbl.cbl", true},
        {"*.cbl", ".cbl", true},
        {"*.cbl", "cbl", false},
        {"*.cbl", "a.CBL", true},
        {"*.CBL", "a.cbl", true},
        {"*.cb?", "a.cbl", true},
        {"*.cb?", "a.cb", false},
        {"a.cbl", "a.cbl", true},
        {"a.cbl", "a.cb", false},
        {"a.cb", "a.cbl", false},
        {"a*", "a", true},
        {"a*a", "a", false},
        {"a*a", "aa", true},
        {"*x", "xx", true},
        {"**.cbl", "a.cbl", true},
        {"*.cbl*", "a.cbl", true},
        {"*", "a", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"?", "\xc3\xa9", true},
        {"??", "\xc3\xa9", false},
        {"?.cbl", "\xe2\x82\xac.cbl", true},
        {"a?", "a\xf0\x9f\x98\x80", true},
        {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
        // Only ASCII letters are alike case aside.
        {"\xc3\xa9.cbl", "\xc3\x89.cbl", false},
        {"*ab*ab", "xabyabab", true},
        {"*ab*ab", "abab", true},
        {"*ab*ab", "aba", false},
        {"*a*b*", "xaybz", true},
        {"*a*b*", "xbya", false},
        {"*.c*l", "a.cbl.cxl", true},
        {"*.c*l", "a.cbl.cx", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(tree_name_matches(r.pattern, r.name), r.matches) << "'" << r.pattern << "' and '" << r.name << "'";
}

// A walk takes each folder's names in the order of their bytes, a folder's
// files in its place, and leaves out names starting with "." and links,
// to files or folders, and what is neither file nor folder; a name given
// is taken as it is, link and all.
TEST(CheckTree, WalkOrderHiddenNamesAndLinks)
{
    const std::vector<ff::entry> tree = {
        file("src/b.cbl", long_line),
        file("src/A.CBL", long_line),
        file("src/a b.cbl", long_line),
        file("src/a/z.cpy", long_line),
        file("src/a/Y.cpy", long_line),
        file("src/a/notes.txt", long_line),
        file("src/.git/x.cbl", long_line),
        file("src/a/.hidden.cbl", long_line),
        link_at("src/link.cbl", "b.cbl"),
        link_at("src/a/up", ".."),
        link_at("src/a/out", "../../secret"),
        fifo("src/p"),
        file("secret/s.cbl", long_line),
        link_at("lsrc", "src"),
    };
    struct row {
        std::vector<std::string> args;
        std::vector<std::string> taken;
        std::vector<ff::entry> more = {};
    };
    const std::vector<std::string> all = {"src/A.CBL", "src/a/Y.cpy", "src/a/notes.txt", "src/a/z.cpy",
                                          "src/a b.cbl", "src/b.cbl"};
    const row rows[] = {
        {{"3", "src"}, all},
        {{"3", "src/"}, all},
        {{"--name", "*.cbl", "3", "src"}, {"src/A.CBL", "src/a b.cbl", "src/b.cbl"}},
        {{"--name", "*.CPY", "--name", "*.txt", "3", "src"}, {"src/a/Y.cpy", "src/a/notes.txt", "src/a/z.cpy"}},
        {{"--name", "*.txt", "3", "src/b.cbl"}, {"src/b.cbl"}},
        {{"3", "src/link.cbl", "src/.git/x.cbl"}, {"src/link.cbl", "src/.git/x.cbl"}},
        {{"3", "src/q"}, {"src/q"}, {fifo("src/q", long_line)}},
        {{"3", "lsrc"},
         {"lsrc/A.CBL", "lsrc/a/Y.cpy", "lsrc/a/notes.txt", "lsrc/a/z.cpy", "lsrc/a b.cbl", "lsrc/b.cbl"}},
        {{"3", "src/a", "src/a"}, {"src/a/Y.cpy", "src/a/notes.txt", "src/a/z.cpy", "src/a/Y.cpy",
                                    "src/a/notes.txt", "src/a/z.cpy"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        ff::reset();
        ff::build(tree);
        ff::build(r.more);
        if (ff::left_out())
            continue;
        std::string out;
        for (const std::string& name : r.taken)
            out += cut(name);
        outcome o = check(r.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(ff::dump(), ff::listing(with(tree, r.more)));
    }
}

// Two files whose records would have one name: the second is status 2,
// named with the first, and the first keeps its records. Names that
// differ only in case are one name in an output folder that folds case,
// of files and of folders alike, and two where it does not.
TEST(CheckTree, RecordsOfOneName)
{
    auto folds = [] { ff::mount("out", 2, true); };
    const std::vector<ff::entry> files = {file("src/A.cbl", text), file("src/a.cbl", "xyz\n"), folder("out")};
    const std::vector<ff::entry> folders = {file("src/SUB/x.cbl", text), file("src/sub/x.cbl", "xyz\n"),
                                            folder("out")};
    const std::vector<ff::entry> named = {file("one/X.cbl", text), file("two/x.cbl", "xyz\n"), folder("out")};
    const tree_case cases[] = {
        {"files, case told apart", files, {"3", "--convert", "out", "src"}, 0, "", two_converted,
         with(files, {file("out/A.cbl.rec", record), file("out/a.cbl.rec", "xyz\r\n"), lock})},
        {"files, case folded", files, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a.cbl: out/a.cbl.rec holds the records of src/A.cbl already\n" + one_converted,
         with(files, {file("out/A.cbl.rec", record), lock}), folds},
        {"folders, case told apart", folders, {"3", "--convert", "out", "src"}, 0, "", two_converted,
         with(folders, {file("out/SUB/x.cbl.rec", record), file("out/sub/x.cbl.rec", "xyz\r\n"), lock})},
        {"folders, case folded", folders, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/sub: out/sub holds the records of src/SUB already\n" + one_converted,
         with(folders, {file("out/SUB/x.cbl.rec", record), lock}), folds},
        {"files named, case told apart", named, {"3", "--convert", "out", "one/X.cbl", "two"}, 0, "", two_converted,
         with(named, {file("out/X.cbl.rec", record), file("out/x.cbl.rec", "xyz\r\n"), lock})},
        {"files named, case folded", named, {"3", "--convert", "out", "one/X.cbl", "two"}, 2, "",
         "fixrec-check: two/x.cbl: out/x.cbl.rec holds the records of one/X.cbl already\n" + one_converted,
         with(named, {file("out/X.cbl.rec", record), lock}), folds},
        {"one folder twice", {file("t/x.cbl", text)}, {"3", "--convert", "out", "t", "t"}, 2, "",
         "fixrec-check: t/x.cbl: out/x.cbl.rec holds the records of t/x.cbl already\n" + one_converted,
         {file("t/x.cbl", text), file("out/x.cbl.rec", record), lock}},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// What a stopped run left goes, and nothing else: only names of the form
// the program makes, NAME.rec.partial- and six of [0-9a-z], a link of
// that form as a link; not in a hidden folder, nor through a link.
TEST(CheckTree, SweepTakesOnlyTheRunsOwnNames)
{
    const std::vector<ff::entry> kept = {
        file("src/a.cbl", text),
        file("home/.profile", "PATH=x\n"),
        file("elsewhere/q.cbl.rec.partial-abc123", "mine"),
        file("out/x.cbl.rec.partial", "old form"),
        file("out/x.cbl.rec.partial-ABC123", "mine"),
        file("out/x.cbl.rec.partial-abc12", "mine"),
        file("out/x.cbl.rec.partial-abc1234", "mine"),
        file("out/x.cbl.partial-abc123", "mine"),
        file("out/x.cbl.rec.partial-abc12_", "mine"),
        file("out/.hidden/z.cbl.rec.partial-abc123", "mine"),
        link_at("out/lf", "../elsewhere"),
    };
    const std::vector<ff::entry> swept = {
        file("out/x.cbl.rec.partial-abc123", "killed"),
        file("out/d/y.cbl.rec.partial-0z9a8b", "killed"),
        file("out/d/e/z.rec.partial-000000", "killed"),
        link_at("out/l.cbl.rec.partial-zzzzzz", "../home/.profile"),
    };
    ff::reset();
    ff::build(kept);
    ff::build(swept);
    outcome o = check({"3", "--convert", "out", "src/a.cbl"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, one_converted);
    EXPECT_EQ(ff::dump(), ff::listing(with(kept, {folder("out/d/e"), file("out/a.cbl.rec", record), lock})));
}

// A run that is refused sweeps nothing: not on a usage error, not when a
// folder named is the output folder, not when another run holds it; and
// one refused for the lock takes no file, and has no closing line.
TEST(CheckTree, RefusedRunSweepsNothing)
{
    const std::vector<ff::entry> tree = {
        file("src/a.cbl", long_line),
        file("src/n.cbl.rec.partial-abc123", "mine"),
        file("out/a.cbl.rec.partial-abc123", "killed"),
    };
    struct row {
        std::vector<std::string> args;
        std::string err;  // its start
        bool lock_held;
        std::string out = "";
        std::string closing = "";  // the line after it, of a run that took files
    };
    const row rows[] = {
        {{"x", "--convert", "out", "src"}, "fixrec-check: not a width 'x'", false},
        {{"3", "--convert", "out"}, "fixrec-check: standard input cannot be converted", false},
        {{"3", "--convert", "out", "src", "-"}, "fixrec-check: standard input cannot be converted", false},
        {{"--convert", "out", "--bogus", "3", "src"}, "fixrec-check: unknown option '--bogus'", false},
        {{"--prune", "3", "src"}, "fixrec-check: --prune needs --convert", false},
        {{"3", "--convert", "src", "src"}, "fixrec-check: src: is the output folder\n", false, "",
         "fixrec-check: 0 files, 0 with findings, 0 converted, 0 records written\n"},
        // The folders named before and after it are still walked.
        {{"3", "--convert", "out", "src", "out"}, "fixrec-check: out: is the output folder\n", false,
         cut("src/a.cbl") + held("src/a.cbl") +
             "src/n.cbl.rec.partial-abc123:1: last line has no LF: it is dropped; sed '$a\\' adds one\n" +
             held("src/n.cbl.rec.partial-abc123"),
         "fixrec-check: 2 files, 2 with findings, 0 converted, 0 records written, 2 held back (1 cut, 1 no-lf): "
         "1 cut, 1 no-lf\n"},
        {{"3", "--convert", "out", "src"}, "fixrec-check: out: another run is converting into it\n", true},
        // Nor when its list cannot be read, which is read first.
        {{"3", "--convert", "out", "--files-from", "nolist"}, "fixrec-check: nolist: No such file or directory\n",
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        ff::reset();
        ff::build(tree);
        if (r.lock_held)
            ff::lock_held("out/.fixrec-check.lock");
        outcome o = check(r.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.substr(0, r.err.size()), r.err);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), r.closing.empty() ? 1 : 2) << o.err;
        EXPECT_TRUE(o.err.ends_with(r.closing)) << o.err;
        EXPECT_EQ(o.out, r.out);
        EXPECT_TRUE(ff::is_file("src/n.cbl.rec.partial-abc123"));
        EXPECT_TRUE(ff::is_file("out/a.cbl.rec.partial-abc123"));
        if (r.lock_held && ff::in_memory) {
            for (const std::string& call : ff::calls)
                EXPECT_EQ(call.find("src/a.cbl"), std::string::npos) << call;
        }
    }
}

// A same_bytes() for records too long to show whole: where they differ.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " are due, differing from byte " << at;
}

// Records of every size are fixrec's, byte for byte: those that fill the
// run's buffer of them, that go one record past it, and records each
// larger than it; each made under a temporary name of the run's own in
// their folder, none left after.
TEST(CheckTree, RecordsPastTheBufferAreFixrecs)
{
    struct row {
        const char* what;
        std::string input;
        int width;
        std::size_t chunk = 0;  // most bytes a read of the file gives
    };
    const row rows[] = {
        {"many records", repeat("       MOVE A TO B.\n", 5000), 80},
        {"many, the file read in short reads", repeat("       MOVE A TO B.\n", 5000), 80, 999},
        {"records that fill the buffer", repeat("x\n", 2048), 126},
        {"one record past it", repeat("x\n", 2049), 126},
        {"one less", repeat("x\n", 2047), 126},
        {"records larger than it", repeat("ab\n", 3), 300000},
        {"more than one read of the file", repeat("abc\n", 40000), 3},
    };
    const std::regex temporary("files_create_in out/sub/a\\.cbl\\.rec\\.partial-[0-9a-z]{6}");
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string expected = records_of(r.input, r.width);
        ff::reset();
        ff::build({file("src/sub/a.cbl", r.input)});
        ff::read_chunk = r.chunk;
        outcome o = check({std::to_string(r.width), "--convert", "out", "src"});
        EXPECT_EQ(o.status, 0);
        // A record for each line.
        EXPECT_EQ(o.err, "fixrec-check: 1 file, 0 with findings, 1 converted, " +
                             std::to_string(std::count(r.input.begin(), r.input.end(), '\n')) + " records written\n");
        EXPECT_TRUE(same_bytes(ff::bytes_of("out/sub/a.cbl.rec"), expected));
        if (ff::in_memory) {
            int made = 0;
            for (const std::string& call : ff::calls) {
                if (call.starts_with("files_create_in ")) {
                    EXPECT_TRUE(std::regex_match(call, temporary)) << call;
                    made++;
                }
            }
            EXPECT_EQ(made, 1);
        }
        EXPECT_EQ(ff::paths(), (std::vector<std::string>{"out/", "out/.fixrec-check.lock", "out/sub/",
                                                         "out/sub/a.cbl.rec", "src/", "src/sub/", "src/sub/a.cbl"}));
    }
}

// Below the output folder no link is followed, for a write or a removal:
// a link where a temporary name, a .rec or an output folder would be is
// that file's error, left alone, and the others go on; the output folder
// as named may be a link. A link of the old temporary form is no name of
// the program's own now, and is left alone too.
TEST(CheckTree, LinksBelowTheOutputFolderAreLeftAlone)
{
    const ff::entry profile = file("home/.profile", "PATH=x\n");
    const std::vector<ff::entry> at_temporary = {file("src/x.cbl", text), profile,
                                                 link_at("out/x.cbl.rec.partial", "../home/.profile")};
    const std::vector<ff::entry> at_rec = {file("src/x.cbl", text), file("src/y.cbl", text), profile,
                                           link_at("out/x.cbl.rec", "../home/.profile")};
    const std::vector<ff::entry> held_at_rec = {file("src/x.cbl", long_line), profile,
                                                link_at("out/x.cbl.rec", "../home/.profile")};
    const std::vector<ff::entry> at_folder = {file("src/a/y.cbl", text), file("src/b.cbl", text),
                                              file("elsewhere/y.cbl.rec", "keep"), link_at("out/a", "../elsewhere")};
    const std::vector<ff::entry> held_at_folder = {file("src/a/x.cbl", long_line),
                                                   file("elsewhere/x.cbl.rec", "keep"),
                                                   link_at("out/a", "../elsewhere")};
    const std::vector<ff::entry> deeper = {file("src/a/b/y.cbl", text), file("elsewhere/old.cbl.rec", "keep"),
                                           link_at("out/a/b", "../../elsewhere")};
    const std::vector<ff::entry> outdir_linked = {file("src/x.cbl", text), folder("real/out"),
                                                  link_at("lout", "real/out")};
    // Records of an earlier run, whose last line has no LF, which would be
    // told were they taken.
    const std::vector<ff::entry> inside = {file("src/x.cbl", text), file("src/out/x.cbl.rec", "old"),
                                           link_at("lout", "src/out")};
    // The tree of the adversary's case: converted into a folder of its
    // own, it carries a link there that leads out of it.
    const std::vector<ff::entry> carried = {file("x.cbl", text), profile,
                                            link_at("rec/x.cbl.rec.partial", "../home/.profile"),
                                            link_at("rec/y.cbl.rec.partial-a1b2c3", "../home/.profile")};
    const tree_case cases[] = {
        {"a link at a temporary name of the old form", at_temporary, {"3", "--convert", "out", "src"}, 0, "",
         one_converted,
         with(at_temporary, {file("out/x.cbl.rec", record), lock})},
        {"a link at a .rec", at_rec, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out/x.cbl.rec: is a link: left alone\n" + one_of_two, with(at_rec, {file("out/y.cbl.rec", record), lock})},
        {"a link at the .rec of a file held back", held_at_rec, {"3", "--convert", "out", "src"}, 2,
         cut("src/x.cbl") + held("src/x.cbl"), "fixrec-check: out/x.cbl.rec: is a link: left alone\n" + one_held,
         with(held_at_rec, {lock})},
        {"a link at an output folder, to a folder outside", at_folder, {"3", "--prune", "--convert", "out", "src"}, 2,
         "", "fixrec-check: out/a: is a link: left alone\n" + one_of_two, with(at_folder, {file("out/b.cbl.rec", record), lock})},
        {"the same for a file held back, whose old records would go", held_at_folder,
         {"3", "--prune", "--convert", "out", "src"}, 2, cut("src/a/x.cbl") + held("src/a/x.cbl"),
         "fixrec-check: out/a: is a link: left alone\n" + one_held, with(held_at_folder, {lock})},
        {"a link deeper in an output path", deeper, {"3", "--prune", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out/a/b: is a link: left alone\n" + none_converted, with(deeper, {lock})},
        {"the output folder named may be a link", outdir_linked, {"3", "--convert", "lout", "src"}, 0, "", one_converted,
         with(outdir_linked, {file("real/out/x.cbl.rec", record), file("real/out/.fixrec-check.lock", "")})},
        {"an output folder inside the tree is no part of its walk", inside, {"3", "--convert", "src/out", "src"}, 0,
         "", one_converted, with(inside, {file("src/out/x.cbl.rec", record), file("src/out/.fixrec-check.lock", "")})},
        {"nor when named through a link", inside, {"3", "--convert", "lout", "src"}, 0, "", one_converted,
         with(inside, {file("src/out/x.cbl.rec", record), file("src/out/.fixrec-check.lock", "")})},
        {"a tree that carries its own link", carried, {"3", "--convert", "rec", "."}, 0, "", one_converted,
         with(without(carried, {"rec/y.cbl.rec.partial-a1b2c3"}),
              {file("rec/x.cbl.rec", record), file("rec/.fixrec-check.lock", "")})},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// A walk reads only what it listed: a file put in a listed file's place
// (a link, a FIFO, another file) is not read, nor a folder walked that is
// a link now; a file gone is told. Either way its old records go.
TEST(CheckTree, NamesSwappedAfterTheListing)
{
    const std::vector<ff::entry> tree = {file("src/a.cbl", text), file("src/b.cbl", text),
                                         file("secret/s", "SECRET\n"), file("out/a.cbl.rec", "old")};
    const std::vector<ff::entry> converted = with(tree, {file("out/b.cbl.rec", record), lock});
    const std::string not_read = "fixrec-check: src/a.cbl: is no longer the file listed: not read\n";
    auto swap = [](ff::entry e) {
        return [e] { ff::hook = once_after("files_list", "src", [e] { ff::put(e); }); };
    };
    const std::vector<ff::entry> folders = {file("src/a/x.cbl", text), file("secret/x.cbl", "SECRET\n")};
    const tree_case cases[] = {
        {"a file swapped for a link", tree, {"3", "--convert", "out", "src"}, 2, "", not_read + one_converted,
         with(without(converted, {"out/a.cbl.rec"}), {link_at("src/a.cbl", "../secret/s")}),
         swap(link_at("src/a.cbl", "../secret/s"))},
        {"a file swapped for a FIFO", tree, {"3", "--convert", "out", "src"}, 2, "", not_read + one_converted,
         with(without(converted, {"out/a.cbl.rec"}), {fifo("src/a.cbl", "SECRET\n")}),
         swap(fifo("src/a.cbl", "SECRET\n"))},
        {"a file swapped for another", tree, {"3", "--convert", "out", "src"}, 2, "", not_read + one_converted,
         with(without(converted, {"out/a.cbl.rec"}), {file("src/a.cbl", "SECRET\n")}),
         swap(file("src/a.cbl", "SECRET\n"))},
        {"a file gone", tree, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a.cbl: No such file or directory\n" + one_converted, without(converted, {"out/a.cbl.rec", "src/a.cbl"}),
         [] { ff::hook = once_after("files_list", "src", [] { ff::remove("src/a.cbl"); }); }},
        {"a file swapped for a link, not converting", tree, {"3", "src"}, 2, "", not_read,
         with(tree, {link_at("src/a.cbl", "../secret/s")}), swap(link_at("src/a.cbl", "../secret/s"))},
        {"a file swapped for a link, where the listing tells no identities", tree, {"3", "--convert", "out", "src"}, 2,
         "", not_read + one_converted, with(without(converted, {"out/a.cbl.rec"}), {link_at("src/a.cbl", "../secret/s")}), [] {
             ff::listing_tells_ids = false;
             ff::hook = once_after("files_list", "src", [] { ff::put(link_at("src/a.cbl", "../secret/s")); });
         }},
        {"a folder swapped for a link", folders, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a: is no longer the folder listed: not walked\n" + no_file,
         with(without(folders, {"src/a/x.cbl"}), {link_at("src/a", "../secret"), lock}), [] {
             ff::hook = once_after("files_list", "src", [] {
                 ff::remove("src/a");
                 ff::put(link_at("src/a", "../secret"));
             });
         }},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// Names below the output folder swapped while the run writes: a link put
// at the temporary name just before it is made, and one put in an output
// folder's place once it is open, or before the next file's records go
// there. None is followed.
TEST(CheckTree, OutputNamesSwappedWhileWriting)
{
    const ff::entry profile = file("home/.profile", "PATH=x\n");
    std::string temporary;
    const std::vector<ff::entry> one = {file("src/x.cbl", text), profile};
    const std::vector<ff::entry> two = {file("src/a/x.cbl", text), file("src/b/y.cbl", text),
                                        file("elsewhere/old.cbl.rec", "keep")};
    if (ff::in_memory) {
        ff::reset();
        ff::build(one);
        ff::hook = [&](const ff::call& c) {
            if (!c.after && temporary.empty() && std::string(c.fn) == "files_create_in" &&
                c.path.find(".rec.partial-") != std::string::npos) {
                temporary = c.path;
                ff::put(link_at(c.path, "../home/.profile"));
            }
        };
        outcome o = check({"3", "--convert", "out", "src"});
        ASSERT_NE(temporary, "");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "fixrec-check: " + temporary + ": is a link: left alone\n" + none_converted);
        EXPECT_EQ(ff::dump(), ff::listing(with(one, {link_at(temporary, "../home/.profile"), lock})));
    }

    const tree_case cases[] = {
        {"an output folder swapped for a link once open", two, {"3", "--prune", "--convert", "out", "src"}, 0, "",
         two_converted,
         with(two, {link_at("out/a", "../elsewhere"), file("out/b/y.cbl.rec", record), lock}), [] {
             ff::hook = once_after("files_open_folder_in", "out/a", [] {
                 ff::remove("out/a");
                 ff::put(link_at("out/a", "../elsewhere"));
             });
         }},
        {"a link put in an output folder's place before its records go", two,
         {"3", "--prune", "--convert", "out", "src"}, 2,
         "", "fixrec-check: out/b: is a link: left alone\n" + one_of_two,
         with(two, {file("out/a/x.cbl.rec", record), link_at("out/b", "../elsewhere"), lock}), [] {
             ff::hook = once_after("files_list", "src/b", [] { ff::put(link_at("out/b", "../elsewhere")); });
         }},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// One run at a time in an output folder: its lock is made there, never
// through a link; a run that finds it held is refused at once, told, and
// takes no file.
TEST(CheckTree, OneRunAtATime)
{
    const std::vector<ff::entry> tree = {file("src/a.cbl", long_line), file("home/.profile", "PATH=x\n")};
    const tree_case cases[] = {
        {"the lock is made in the output folder", tree, {"3", "--convert", "out", "src"}, 1,
         cut("src/a.cbl") + held("src/a.cbl"), one_held, with(tree, {lock})},
        {"held by another run", tree, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out: another run is converting into it\n", with(tree, {lock}),
         [] { ff::lock_held("out/.fixrec-check.lock"); }},
        {"a link at the lock's name", with(tree, {link_at("out/.fixrec-check.lock", "../home/.profile")}),
         {"3", "--convert", "out", "src"}, 2, "", "fixrec-check: out/.fixrec-check.lock: is a link: left alone\n",
         with(tree, {link_at("out/.fixrec-check.lock", "../home/.profile")})},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// Records below the output folder that no file taken gives, in the
// folders that mirror those walked: told, or with --prune removed, and
// counted in a summary; none made by a run over files named, nor by
// records left to another folder or file named.
TEST(CheckTree, StaleRecords)
{
    const std::vector<ff::entry> tree = {
        file("src/a.cbl", text),
        file("src/sub/b.cbl", text),
        file("out/a.cbl.rec", "old"),
        file("out/old.cbl.rec", "x"),
        file("out/sub/gone.cbl.rec", "x"),
        file("out/notes.txt", "mine"),
        file("out/other/z.cbl.rec", "x"),
        link_at("out/l.cbl.rec", "../home/.profile"),
        file("home/.profile", "PATH=x\n"),
    };
    const std::vector<ff::entry> converted =
        with(tree, {file("out/a.cbl.rec", record), file("out/sub/b.cbl.rec", record), lock});
    const std::string both = stale("out/sub/gone.cbl.rec") + stale("out/old.cbl.rec");
    const std::string removed = "out/sub/gone.cbl.rec: stale: removed\nout/old.cbl.rec: stale: removed\n";
    const std::vector<ff::entry> two = {file("src/a.cbl", text), file("lib/y.cbl", text), file("out/y.cbl.rec", "old"),
                                        file("out/q.cbl.rec", "x")};
    const std::vector<ff::entry> held_tree = {file("src/a.cbl", long_line), file("out/a.cbl.rec", "old")};
    const std::vector<ff::entry> folded = {file("src/A.cbl", text), file("out/a.cbl.rec", "old")};
    const tree_case cases[] = {
        {"told", tree, {"3", "--convert", "out", "src"}, 0, both,
         "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 2 stale\n", converted},
        {"removed", tree, {"3", "--prune", "--convert", "out", "src"}, 0, removed,
         "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 2 stale removed\n",
         without(converted, {"out/sub/gone.cbl.rec", "out/old.cbl.rec"})},
        {"counted", tree, {"3", "--summary", "--convert", "out", "src"}, 0,
         both + "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 2 stale\n", "", converted},
        {"counted as removed", tree, {"3", "--summary", "--prune", "--convert", "out", "src"}, 0,
         removed + "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 2 stale removed\n", "",
         without(converted, {"out/sub/gone.cbl.rec", "out/old.cbl.rec"})},
        {"none in a run over files named", tree, {"3", "--prune", "--convert", "out", "src/a.cbl", "src/sub/b.cbl"}, 0,
         "", two_converted, with(tree, {file("out/a.cbl.rec", record), file("out/b.cbl.rec", record), lock})},
        {"left to another folder named, or told once", two, {"3", "--convert", "out", "src", "lib"}, 0,
         stale("out/q.cbl.rec"), "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 1 stale\n",
         with(two, {file("out/a.cbl.rec", record), file("out/y.cbl.rec", record), lock})},
        {"left to a file named", two, {"3", "--prune", "--convert", "out", "src", "lib/y.cbl"}, 0,
         "out/q.cbl.rec: stale: removed\n",
         "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written, 1 stale removed\n",
         with(without(two, {"out/q.cbl.rec"}), {file("out/a.cbl.rec", record), file("out/y.cbl.rec", record), lock})},
        {"a held back file's go, untold", held_tree, {"3", "--convert", "out", "src"}, 1,
         cut("src/a.cbl") + held("src/a.cbl"), one_held, with(without(held_tree, {"out/a.cbl.rec"}), {lock})},
        {"in an output folder that folds case, the same name", folded, {"3", "--convert", "out", "src"}, 0, "",
         one_converted,
         with(without(folded, {"out/a.cbl.rec"}), {file("out/A.cbl.rec", record), lock}),
         [] { ff::mount("out", 2, true); }},
        {"where it does not, another", folded, {"3", "--convert", "out", "src"}, 0, stale("out/a.cbl.rec"),
         "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written, 1 stale\n",
         with(folded, {file("out/A.cbl.rec", record), lock})},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// Runs one after another into one output folder, in one process as in
// many: each takes the lock the one before let go, and a file gone since
// the last leaves records that are told, then pruned.
TEST(CheckTree, RunsOneAfterAnother)
{
    ff::reset();
    ff::build({file("src/a.cbl", text), file("src/b.cbl", text)});
    struct row {
        std::vector<std::string> args;
        std::string out, err;
    };
    const row rows[] = {
        {{"3", "--convert", "out", "src"}, "", two_converted},
        {{"3", "--convert", "out", "src"}, stale("out/b.cbl.rec"),
         "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written, 1 stale\n"},
        {{"3", "--prune", "--convert", "out", "src"}, "out/b.cbl.rec: stale: removed\n",
         "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written, 1 stale removed\n"},
        {{"3", "--prune", "--convert", "out", "src"}, "", one_converted},
    };
    for (std::size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        outcome o = check(rows[i].args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, rows[i].out);
        EXPECT_EQ(o.err, rows[i].err);
        if (i == 0)
            ff::remove("src/b.cbl");
    }
    EXPECT_EQ(ff::dump(), ff::listing({file("src/a.cbl", text), file("out/a.cbl.rec", record), lock}));
}

// A file that cannot be read has no records, not even an earlier run's;
// where they cannot be removed, that is told too, and is status 2.
TEST(CheckTree, RecordsOfFilesThatCannotBeRead)
{
    const std::vector<ff::entry> tree = {file("src/a.cbl", text), file("out/a.cbl.rec", "old"), lock};
    const std::vector<ff::entry> stdout_tree = {file("src/a.cbl", text), file("out/a.cbl.rec", "old")};
    // A file that cannot be opened is not taken.
    const std::string unreadable = "fixrec-check: src/a.cbl: Permission denied\n" + no_file;
    const std::string kept = "fixrec-check: out/a.cbl.rec: Permission denied\n";
    const tree_case cases[] = {
        {"a file named", tree, {"3", "--convert", "out", "src/a.cbl"}, 2, "", unreadable,
         without(tree, {"out/a.cbl.rec"}), [] { ff::unreadable("src/a.cbl"); }},
        {"a file in a walk", tree, {"3", "--convert", "out", "src"}, 2, "", unreadable,
         without(tree, {"out/a.cbl.rec"}), [] { ff::unreadable("src/a.cbl"); }},
        {"a file named, its records kept", tree, {"3", "--convert", "out", "src/a.cbl"}, 2, "", "fixrec-check: src/a.cbl: Permission denied\n" + kept + no_file, tree,
         [] {
             ff::unreadable("src/a.cbl");
             ff::read_only("out");
         }},
        {"a file in a walk, its records kept", tree, {"3", "--convert", "out", "src"}, 2, "", "fixrec-check: src/a.cbl: Permission denied\n" + kept + no_file, tree,
         [] {
             ff::unreadable("src/a.cbl");
             ff::read_only("out");
         }},
        {"a file that is standard output", stdout_tree, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a.cbl: input file is output file\n" + no_file, with(without(stdout_tree, {"out/a.cbl.rec"}), {lock}),
         [] { ff::stdout_is("src/a.cbl"); }},
        {"standard output a second name of it", stdout_tree, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a.cbl: input file is output file\n" + no_file,
         with(without(stdout_tree, {"out/a.cbl.rec"}), {file("log", text), lock}), [] {
             ff::hard_link("src/a.cbl", "log");
             ff::stdout_is("log");
         }},
        {"a read that fails", stdout_tree, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/a.cbl: Input/output error\n" + none_converted, with(without(stdout_tree, {"out/a.cbl.rec"}), {lock}),
         [] { ff::fail("files_read", "src/a.cbl", ff::io_error); }},
        {"a folder that cannot be read", {file("src/a/x.cbl", text), file("src/b.cbl", text)},
         {"3", "--convert", "out", "src"}, 2, "", "fixrec-check: src/a: Permission denied\n" + one_converted,
         {file("src/a/x.cbl", text), file("src/b.cbl", text), file("out/b.cbl.rec", record), lock},
         [] { ff::unreadable("src/a"); }},
        {"a folder whose listing fails", {file("src/a/x.cbl", text), file("src/b.cbl", text)},
         {"3", "--convert", "out", "src"}, 2, "", "fixrec-check: src/a: Input/output error\n" + one_converted,
         {file("src/a/x.cbl", text), file("src/b.cbl", text), file("out/b.cbl.rec", record), lock},
         [] { ff::fail("files_list", "src/a", ff::io_error); }},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// Where records cannot be written: a file, not a folder, where the output
// folder or one below it should be; a folder that takes no new name; a
// disk full; a close or a rename that fails. Each is one line, status 2,
// no temporary name is left, nor the file's records of an earlier run,
// and the other files go on. No output folder is made for a file that
// has no records.
TEST(CheckTree, RecordsThatCannotBeWritten)
{
    const std::vector<ff::entry> two = {file("src/a.cbl", text), file("src/b.cbl", text)};
    const std::vector<ff::entry> b_converted = with(two, {file("out/b.cbl.rec", record), lock});
    const std::vector<ff::entry> in_folder = {file("src/a/x.cbl", text), file("src/b.cbl", text)};
    const tree_case cases[] = {
        {"a file at the output folder", with(two, {file("out", "mine")}), {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out: not a folder\n", with(two, {file("out", "mine")})},
        {"a file at an output folder", with(in_folder, {file("out/a", "mine")}), {"3", "--convert", "out", "src"}, 2,
         "", "fixrec-check: out/a: not a folder\n" + one_of_two,
         with(in_folder, {file("out/a", "mine"), file("out/b.cbl.rec", record), lock})},
        {"an output folder that takes no new name", with(in_folder, {folder("out/a")}),
         {"3", "--convert", "out", "src"}, 2, "", "fixrec-check: out/a/x.cbl.rec: Permission denied\n" + one_of_two,
         with(in_folder, {folder("out/a"), file("out/b.cbl.rec", record), lock}), [] { ff::read_only("out/a"); }},
        {"a disk full", with(two, {file("out/a.cbl.rec", "old")}), {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out/a.cbl.rec: No space left on device\n" + one_of_two, b_converted,
         [] { ff::fail("files_write_file", "", ff::no_space); }},
        {"a close that fails", with(two, {file("out/a.cbl.rec", "old")}), {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out/a.cbl.rec: Input/output error\n" + one_of_two, b_converted,
         [] { ff::fail("files_close_written", "", ff::io_error); }},
        {"a rename that fails", with(two, {file("out/a.cbl.rec", "old")}), {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: out/a.cbl.rec: Input/output error\n" + one_of_two, b_converted,
         [] { ff::fail("files_rename_in", "", ff::io_error); }},
        {"no folder made for a file held back", {file("src/deep/a.cbl", long_line)}, {"3", "--convert", "out", "src"},
         1, cut("src/deep/a.cbl") + held("src/deep/a.cbl"), one_held, {file("src/deep/a.cbl", long_line), lock}},
        {"nor for one that cannot be read", {file("src/deep/a.cbl", text)}, {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: src/deep/a.cbl: Permission denied\n" + no_file, {file("src/deep/a.cbl", text), lock},
         [] { ff::unreadable("src/deep/a.cbl"); }},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// The closing line that a team signs off: the files taken, those with
// findings, those converted and the records written, those held back by
// the kind of the first finding that held each (not accepted), and those
// whose findings were all accepted; on standard output in a summary,
// else, when converting, on standard error, where no reader of FILE:LINE:
// lines meets it, else nowhere.
TEST(CheckTree, ClosingLine)
{
    const std::vector<ff::entry> tree = {
        file("src/a.cbl", "ab\ncd\n"),
        file("src/b.cbl", std::string("a\0b\n", 4)),
        file("src/c.cbl", "ab\ncd"),
        file("src/d.cbl", "a\rb\nc"),
        file("src/e.cbl", "a\rb\n"),
    };
    const std::string zero = "src/b.cbl:1: zero byte at column 2 ends the line: the rest becomes spaces\n";
    const std::string no_lf = ":2: last line has no LF: it is dropped; sed '$a\\' adds one\n";
    const std::string cr = ":1: CR at column 2 is not part of a CR LF: it is removed\n";
    const std::string findings = zero + "src/c.cbl" + no_lf + "src/d.cbl" + cr + "src/d.cbl" + no_lf + "src/e.cbl" + cr;
    const std::string each = zero + held("src/b.cbl") + "src/c.cbl" + no_lf + held("src/c.cbl") + "src/d.cbl" + cr +
                             "src/d.cbl" + no_lf + held("src/d.cbl") + "src/e.cbl" + cr;
    const std::string summary = "src/b.cbl: 1 zero; longest line 3 bytes; held back, no records written\n"
                                "src/c.cbl: 1 no-lf; longest line 2 bytes; held back, no records written\n"
                                "src/d.cbl: 1 cr, 1 no-lf; longest line 2 bytes; held back, no records written\n"
                                "src/e.cbl: 1 cr; longest line 2 bytes\n";
    const std::string closing = "fixrec-check: 5 files, 4 with findings, 2 converted, 3 records written, "
                                "3 held back (1 zero, 2 no-lf), 1 accepted with findings: 1 zero, 2 cr, 2 no-lf\n";
    const std::vector<ff::entry> converted =
        with(tree, {file("out/a.cbl.rec", "ab \r\ncd \r\n"), file("out/e.cbl.rec", "ab \r\n"), lock});
    const tree_case cases[] = {
        {"converting", tree, {"3", "--accept", "cr", "--convert", "out", "src"}, 1, each, closing, converted},
        {"converting, in a summary", tree, {"3", "--summary", "--accept", "cr", "--convert", "out", "src"}, 1,
         summary + closing, "", converted},
        {"not converting, in a summary", tree, {"3", "--summary", "--accept", "cr", "src"}, 1,
         "src/b.cbl: 1 zero; longest line 3 bytes\nsrc/c.cbl: 1 no-lf; longest line 2 bytes\n"
         "src/d.cbl: 1 cr, 1 no-lf; longest line 2 bytes\nsrc/e.cbl: 1 cr; longest line 2 bytes\n"
         "fixrec-check: 5 files, 4 with findings, 1 accepted with findings: 1 zero, 2 cr, 2 no-lf\n",
         "", tree},
        {"not converting, no summary: no closing line", tree, {"3", "--accept", "cr", "src"}, 1, findings, "", tree},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// --files-from: each name a file, taken in the list's order, keeping its
// folders below the output folder, which are reached from it one part at
// a time and made only for files that have records. Blank lines are
// skipped, a CR LF is a line end, "." and empty parts give no folder; a
// name absolute, with a .. part, or of a folder is refused, status 2, one
// line each, as is a second name of the same records; a link in an
// output folder's place is told once; "-" is a file of that name. A list
// walks no folder, so no records are stale, even with --prune.
TEST(CheckTree, FilesFromAList)
{
    const std::vector<ff::entry> tree = {file("src/a/x.cbl", text), file("src/b/y.cbl", "ab"), file("src/z.cbl", text),
                                         file("-", "xyz\n"), folder("out")};
    const std::string no_lf = "src/b/y.cbl:1: last line has no LF: it is dropped; sed '$a\\' adds one\n";
    auto listing = [&](const std::string& list) { return with(tree, {file("list", list)}); };
    const ff::entry x_rec = file("out/src/a/x.cbl.rec", record), z_rec = file("out/src/z.cbl.rec", record);
    const std::vector<std::string> from_list = {"3", "--convert", "out", "--files-from", "list"};
    const std::vector<ff::entry> stale_tree =
        with(tree, {file("list", "src/z.cbl\n"), file("out/old.cbl.rec", "x"), file("out/src/gone.cbl.rec", "x")});
    const std::vector<ff::entry> linked = {file("src/a/x.cbl", text), file("src/z.cbl", text), folder("elsewhere"),
                                           link_at("out/src", "../elsewhere"), file("list", "src/a/x.cbl\nsrc/z.cbl\n")};
    const std::vector<ff::entry> folding = {file("src/Z.cbl", text), file("src/z.cbl", "xyz\n"), folder("out"),
                                            file("list", "src/Z.cbl\nsrc/z.cbl\n")};
    const tree_case cases[] = {
        {"folders kept, and made only for records", listing("src/a/x.cbl\nsrc/b/y.cbl\nsrc/z.cbl\n"), from_list, 1,
         no_lf + held("src/b/y.cbl"),
         "fixrec-check: 3 files, 1 with findings, 2 converted, 2 records written, 1 held back (1 no-lf): 1 no-lf\n",
         with(listing("src/a/x.cbl\nsrc/b/y.cbl\nsrc/z.cbl\n"), {x_rec, z_rec, lock})},
        {"blank lines skipped, CR LF ends a line, . and empty parts no folder",
         listing("\r\nsrc/z.cbl\r\n\n.//src/./a//x.cbl"), from_list, 0, "", two_converted,
         with(listing("\r\nsrc/z.cbl\r\n\n.//src/./a//x.cbl"), {x_rec, z_rec, lock})},
        {"absolute names, .. parts and folders refused, the rest taken",
         listing("/src/z.cbl\nsrc/../src/z.cbl\n..\nsrc/a/\n.\nsrc/z.cbl\n"), from_list, 2, "",
         "fixrec-check: /src/z.cbl: is an absolute name: not taken from a list\n"
         "fixrec-check: src/../src/z.cbl: has a .. part: not taken from a list\n"
         "fixrec-check: ..: has a .. part: not taken from a list\n"
         "fixrec-check: src/a/: is a folder: not taken from a list\n"
         "fixrec-check: .: is a folder: not taken from a list\n" + one_converted,
         with(listing("/src/z.cbl\nsrc/../src/z.cbl\n..\nsrc/a/\n.\nsrc/z.cbl\n"), {z_rec, lock})},
        {"one records' name twice", listing("src/z.cbl\n./src/z.cbl\n"), from_list, 2, "",
         "fixrec-check: ./src/z.cbl: out/src/z.cbl.rec holds the records of src/z.cbl already\n" + one_converted,
         with(listing("src/z.cbl\n./src/z.cbl\n"), {z_rec, lock})},
        {"names that differ in case, in an output folder that folds it", folding, from_list, 2, "",
         "fixrec-check: src/z.cbl: out/src/z.cbl.rec holds the records of src/Z.cbl already\n" + one_converted,
         with(folding, {file("out/src/Z.cbl.rec", record), lock}), [] { ff::mount("out", 2, true); }},
        {"no records stale", stale_tree, {"3", "--prune", "--convert", "out", "--files-from", "list"}, 0, "",
         one_converted, with(stale_tree, {z_rec, lock})},
        {"a link in an output folder's place, told once", linked, from_list, 2, "",
         "fixrec-check: out/src: is a link: left alone\n"
         "fixrec-check: 2 files, 0 with findings, 0 converted, 0 records written\n",
         with(linked, {lock})},
        {"- is a file", listing("-\n"), from_list, 0, "", one_converted,
         with(listing("-\n"), {file("out/-.rec", "xyz\r\n"), lock})},
        {"from standard input", tree, {"3", "--convert", "out", "--files-from", "-"}, 0, "", one_converted,
         with(tree, {z_rec, lock}), nullptr, "src/z.cbl\n"},
        {"names that end in a zero byte, one with an LF in it",
         with(tree, {file("src/n\nl.cbl", text)}), {"3", "--null", "--convert", "out", "--files-from", "-"}, 0, "",
         two_converted, with(tree, {file("src/n\nl.cbl", text), file("out/src/n\nl.cbl.rec", record), z_rec, lock}),
         nullptr, std::string("src/n\nl.cbl\0src/z.cbl\0", 22)},
        {"not converting: findings named as listed", listing("src/b/y.cbl\n./src/z.cbl\n"),
         {"3", "--files-from", "list"}, 1, no_lf, "", listing("src/b/y.cbl\n./src/z.cbl\n")},
        {"a list that holds a zero byte needs --null", listing(std::string("src/z.cbl\0", 10)), from_list, 2, "",
         "fixrec-check: list: holds a zero byte: --null reads a list of names that end in one\n",
         listing(std::string("src/z.cbl\0", 10))},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// Per-file decisions as lists: one run accepts the findings of the files
// of one list, another converts the rest into the same output folder, and
// neither makes the other's records stale.
TEST(CheckTree, ListsIntoOneOutputFolder)
{
    ff::reset();
    ff::build({file("src/a/x.cbl", text), file("src/b/y.cbl", "ab\ncd"), file("src/z.cbl", text),
               file("accepted", "src/b/y.cbl\n"), file("rest", "src/a/x.cbl\nsrc/z.cbl\n")});
    const std::vector<ff::entry> after = {
        file("src/a/x.cbl", text), file("src/b/y.cbl", "ab\ncd"), file("src/z.cbl", text), file("accepted", "src/b/y.cbl\n"),
        file("rest", "src/a/x.cbl\nsrc/z.cbl\n"), file("out/src/a/x.cbl.rec", record), file("out/src/b/y.cbl.rec", "ab \r\n"),
        file("out/src/z.cbl.rec", record), lock};
    struct row {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string no_lf = "src/b/y.cbl:2: last line has no LF: it is dropped; sed '$a\\' adds one\n";
    const row rows[] = {
        {{"3", "--accept", "no-lf", "--prune", "--convert", "out", "--files-from", "accepted"}, 0, no_lf,
         "fixrec-check: 1 file, 1 with findings, 1 converted, 1 record written, 1 accepted with findings: 1 no-lf\n"},
        {{"3", "--prune", "--convert", "out", "--files-from", "rest"}, 0, "", two_converted},
        {{"3", "--accept", "no-lf", "--prune", "--convert", "out", "--files-from", "accepted"}, 0, no_lf,
         "fixrec-check: 1 file, 1 with findings, 1 converted, 1 record written, 1 accepted with findings: 1 no-lf\n"},
    };
    for (std::size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        outcome o = check(rows[i].args);
        EXPECT_EQ(o.status, rows[i].status);
        EXPECT_EQ(o.out, rows[i].out);
        EXPECT_EQ(o.err, rows[i].err);
    }
    EXPECT_EQ(ff::dump(), ff::listing(after));
}

// A name that holds a byte below 32, or 127, is shown between double
// quotes with C's escapes, wherever a name is shown, so that no name can
// make a line that reads as a finding of another file; any other name
// as it is, backslashes and all.
TEST(CheckTree, NamesToldAsTheyAre)
{
    const std::string evil = "src/evil\nfake.cbl:99: injected";
    const std::string evil_shown = "\"src/evil\\nfake.cbl:99: injected\"";
    const tree_case cases[] = {
        {"an LF in a finding's name", {file(evil, long_line)}, {"3", "src"}, 1, cut(evil_shown), "",
         {file(evil, long_line)}},
        {"an escape, a tab, a quote, a DEL", {file("src/\033[31m\t\"\177.cbl", long_line)}, {"3", "src"}, 1,
         cut("\"src/\\033[31m\\t\\\"\\177.cbl\""), "", {file("src/\033[31m\t\"\177.cbl", long_line)}},
        {"a backslash alone", {file("src/a\\b \"q\".cbl", long_line)}, {"3", "src"}, 1, cut("src/a\\b \"q\".cbl"),
         "", {file("src/a\\b \"q\".cbl", long_line)}},
        {"in a message", {file("src/\r.cbl", text)}, {"3", "src"}, 2, "",
         "fixrec-check: \"src/\\r.cbl\": Permission denied\n", {file("src/\r.cbl", text)},
         [] { ff::unreadable("src/\r.cbl"); }},
        {"in a summary", {file("src/e\n.cbl", long_line)}, {"3", "--summary", "src"}, 1,
         "\"src/e\\n.cbl\": 1 cut (1 before column 73, 0 from 73 on); longest line 6 bytes\nfixrec-check: 1 file, 1 with findings: 1 cut\n", "",
         {file("src/e\n.cbl", long_line)}},
        {"held back", {file("src/e\n.cbl", long_line)}, {"3", "--convert", "out", "src"}, 1,
         cut("\"src/e\\n.cbl\"") + held("\"src/e\\n.cbl\""), one_held, {file("src/e\n.cbl", long_line), lock}},
        {"records of one name", {file("src/E\n.cbl", text), file("src/e\n.cbl", text), folder("out")},
         {"3", "--convert", "out", "src"}, 2, "",
         "fixrec-check: \"src/e\\n.cbl\": \"out/e\\n.cbl.rec\" holds the records of \"src/E\\n.cbl\" already\n" +
             one_converted,
         {file("src/E\n.cbl", text), file("src/e\n.cbl", text), file("out/E\n.cbl.rec", record), lock},
         [] { ff::mount("out", 2, true); }},
        {"stale", {file("src/a.cbl", text), file("out/e\n.cbl.rec", "x")}, {"3", "--convert", "out", "src"}, 0,
         stale("\"out/e\\n.cbl.rec\""), "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written, 1 stale\n",
         {file("src/a.cbl", text), file("out/e\n.cbl.rec", "x"), file("out/a.cbl.rec", record), lock}},
    };
    for (const tree_case& c : cases)
        run_case(c);
}

// The seam itself, on both disks alike: in an open folder no link is
// followed, to create, open, lock, remove or rename, and a FIFO is not
// waited for; a name given whole is followed. What each call gives is
// told in words, so that the two disks' answers are seen to be one.
std::string answer(bool ok)
{
    return ok ? "yes" : std::string("no: ") + files_reason();
}

std::string opened(files_handle h, void (*close)(files_handle))
{
    if (h == files_none)
        return std::string("none: ") + files_reason();
    close(h);
    return "open";
}

std::string kind_name(files_type t)
{
    const char* const names[] = {"missing", "regular", "folder", "link", "other"};
    return names[static_cast<int>(t)];
}

// A call in the open folder "out".
std::function<std::string()> in_out(std::function<std::string(files_handle out)> act)
{
    return [act] {
        files_handle out = files_open_folder("out");
        std::string r = act(out);
        files_close_folder(out);
        return r;
    };
}

std::function<std::string()> created(const char* name)
{
    return in_out([name](files_handle out) {
        files_handle f = files_create_in(out, name);
        if (f == files_none)
            return std::string(files_was_there() ? "there: " : "none: ") + files_reason();
        const unsigned char bytes[] = "new";
        return answer(files_write_file(f, bytes, 3) && files_close_written(f));
    });
}

std::function<std::string()> folder_opened(const char* name, bool make)
{
    return in_out([=](files_handle out) { return opened(files_open_folder_in(out, name, make), files_close_folder); });
}

// Takes the lock of that name in "out" times times over, each held
// while the next is tried, then lets them go.
std::function<std::string()> locked(const char* name, int times = 1)
{
    return in_out([=](files_handle out) {
        std::vector<files_handle> held;
        std::string r;
        for (int i = 0; i < times; i++) {
            bool busy;
            files_handle taken = files_lock_in(out, name, &busy);
            r += (r.empty() ? "" : "; ") + opened(taken, [](files_handle) {}) + (busy ? ", busy" : "");
            if (taken != files_none)
                held.push_back(taken);
        }
        for (files_handle taken : held)
            files_close(taken);
        return r;
    });
}

// Each name in "src" with its kind; the one named opened as listed, after
// a change to the tree, if any.
std::function<std::string()> listed(const char* open, std::function<void()> change = nullptr)
{
    return [open, change] {
        files_handle src = files_open_folder("src");
        std::vector<files_entry> entries;
        std::string r = answer(files_list(src, &entries));
        if (change)
            change();
        std::sort(entries.begin(), entries.end(),
                  [](const files_entry& a, const files_entry& b) { return a.name < b.name; });
        for (const files_entry& e : entries) {
            r += "; " + e.name + " " + kind_name(e.type) + (e.id.known ? "" : " unknown");
            if (e.name == open)
                r += ", " + opened(files_open_listed(src, e), files_close);
        }
        files_close_folder(src);
        return r;
    };
}

TEST(CheckTree, SeamFollowsNoLinkInAnOpenFolder)
{
    const std::vector<ff::entry> tree = {
        file("victim", "mine"),
        folder("elsewhere"),
        file("src/a.cbl", text),
        link_at("src/l", "a.cbl"),
        fifo("src/p"),
        folder("src/d"),
        link_at("out/l", "../victim"),
        link_at("out/dangling", "../nowhere"),
        link_at("out/ld", "../elsewhere"),
        file("out/f", "old"),
        link_at("lout", "out"),
    };
    const std::string not_read = "none: is no longer the file listed: not read";
    struct row {
        const char* what;
        std::function<std::string()> act;
        std::string answer;
        std::vector<ff::entry> after;
    };
    const row rows[] = {
        {"made new", created("n"), "yes", with(tree, {file("out/n", "new")})},
        {"not at a link", created("l"), "there: is a link: left alone", tree},
        {"not at a link to nothing", created("dangling"), "there: is a link: left alone", tree},
        {"not at a file", created("f"), "there: File exists", tree},
        {"a folder opened, or made", folder_opened("m", true), "open", with(tree, {folder("out/m")})},
        {"not a link to one", folder_opened("ld", true), "none: is a link: left alone", tree},
        {"nor a file", folder_opened("f", true), "none: not a folder", tree},
        {"nor one not there, unless made", folder_opened("m", false), "none: No such file or directory", tree},
        {"a file listed, opened", listed("a.cbl"), "yes; a.cbl regular, open; d folder; l link; p other", tree},
        {"not a link listed", listed("l"), "yes; a.cbl regular; d folder; l link, " + not_read + "; p other", tree},
        {"nor a FIFO, which is not waited for", listed("p"),
         "yes; a.cbl regular; d folder; l link; p other, " + not_read, tree},
        {"nor a folder", listed("d"), "yes; a.cbl regular; d folder, " + not_read + "; l link; p other", tree},
        {"nor a link put in a file's place", listed("a.cbl", [] { ff::put(link_at("src/a.cbl", "../victim")); }),
         "yes; a.cbl regular, " + not_read + "; d folder; l link; p other",
         with(tree, {link_at("src/a.cbl", "../victim")})},
        {"nor a link to nothing, which is not looked through",
         listed("a.cbl", [] { ff::put(link_at("src/a.cbl", "nowhere")); }),
         "yes; a.cbl regular, " + not_read + "; d folder; l link; p other",
         with(tree, {link_at("src/a.cbl", "nowhere")})},
        {"nor another file", listed("a.cbl", [] { ff::put(file("src/a.cbl", "other")); }),
         "yes; a.cbl regular, " + not_read + "; d folder; l link; p other", with(tree, {file("src/a.cbl", "other")})},
        {"nor one gone", listed("a.cbl", [] { ff::remove("src/a.cbl"); }),
         "yes; a.cbl regular, none: No such file or directory; d folder; l link; p other",
         without(tree, {"src/a.cbl"})},
        {"a second name of the same file is the same", listed("a.cbl", [] {
             ff::put(folder("src/keep"));
             ff::hard_link("src/a.cbl", "src/keep/a.cbl");
             ff::remove("src/a.cbl");
             ff::hard_link("src/keep/a.cbl", "src/a.cbl");
         }),
         "yes; a.cbl regular, open; d folder; l link; p other", with(tree, {file("src/keep/a.cbl", text)})},
        {"the lock taken", locked(".fixrec-check.lock"), "open", with(tree, {lock})},
        {"once at a time", locked(".fixrec-check.lock", 2), "open; none: Resource temporarily unavailable, busy",
         with(tree, {lock})},
        {"not through a link", locked("l"), "none: is a link: left alone", tree},
        {"a link removed as a link", in_out([](files_handle out) { return answer(files_remove_in(out, "l")); }), "yes",
         without(tree, {"out/l"})},
        {"a link replaced by a rename, not followed",
         in_out([](files_handle out) { return answer(files_rename_in(out, "f", "l")); }), "yes",
         with(without(tree, {"out/f"}), {file("out/l", "old")})},
        {"a link told as one", in_out([](files_handle out) { return kind_name(files_type_in(out, "ld")); }), "link",
         tree},
        {"a name given whole is followed",
         [] {
             return kind_name(files_type_of("src/l")) + ", " + answer(files_make_folder("lout")) + ", " +
                    opened(files_open_folder("lout"), files_close_folder) + ", " +
                    opened(files_open("src/l"), files_close);
         },
         "regular, yes, open, open", tree},
        {"a file where a folder is named",
         [] {
             return answer(files_make_folder("out/f")) + ", " + opened(files_open_folder("out/f"), files_close_folder);
         },
         "no: not a folder, none: not a folder", tree},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ff::reset();
        ff::build(tree);
        EXPECT_EQ(r.act(), r.answer);
        EXPECT_EQ(ff::end_run(), 0) << "handles left open";
        EXPECT_EQ(ff::misuse, "");
        EXPECT_EQ(ff::dump(), ff::listing(r.after));
    }
}
}  // namespace

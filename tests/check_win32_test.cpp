// fixrec-check.exe's file names on Windows, started as cmd.exe starts it:
// one command line, which the program splits and whose wildcards it
// expands itself. Names outside ASCII go to it in UTF-16 and come out in
// findings and messages as UTF-8 bytes, to a file and to a pipe alike.
// Trees it walks and converts, their records against fixrec.exe's own.
//
//   check_win32_test FIXREC-CHECK.EXE FIXREC.EXE
#include "win32_child.h"
#include "win32_junction.h"
#include "win32_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::wstring program;
std::wstring fixrec;  // fixrec.exe, whose records those of --convert must be
std::wstring folder;  // the files below, made afresh for the run

// The error the system gives for opening that name in the folder.
DWORD open_error(const std::wstring& name)
{
    HANDLE h = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    DWORD e = GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return h == INVALID_HANDLE_VALUE ? e : 0;
}

// A name in the folder in its \\?\ form, which may be longer than MAX_PATH.
std::wstring at(const std::wstring& name)
{
    return L"\\\\?\\" + folder + L"\\" + name;
}

void make_file(const std::wstring& name, const std::string& text)
{
    HANDLE h = CreateFileW(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << utf8(name);
    DWORD put;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
    CloseHandle(h);
}

void make_folder(const std::wstring& name)
{
    ASSERT_TRUE(CreateDirectoryW(at(name).c_str(), nullptr)) << utf8(name);
}

// report: a file in the folder, as `> report.txt` makes it in cmd.exe
// before the program starts, and so before it expands a wildcard.
enum class sink { pipe, file, nul, report };

struct child {
    PROCESS_INFORMATION pi;
    sink to;
    HANDLE out_r;  // the pipe's end, for sink::pipe
    HANDLE err_r;
};

// Where a sink that is a file writes.
std::wstring sink_file(sink to)
{
    return to == sink::nul ? L"NUL" : to == sink::report ? folder + L"\\report.txt" : folder + L".out";
}

// CreateProcessW, tried again when Wine fails to start the program at all:
// under load it now and then gives ERROR_INTERNAL_ERROR before any of the
// program runs, as tests/wine-launch.sh tells of its starts. Up to 3
// starts; any other failure is handed back at once.
bool create_process(const std::wstring& program, std::wstring line, DWORD flags, void* environment,
                    STARTUPINFOW* si, PROCESS_INFORMATION* pi)
{
    for (int tries = 1;; ++tries) {
        std::wstring room = line;  // CreateProcessW may write into it
        if (CreateProcessW(program.c_str(), room.data(), nullptr, nullptr, TRUE, flags, environment, folder.c_str(),
                           si, pi))
            return true;
        if (GetLastError() != ERROR_INTERNAL_ERROR || tries == 3)
            return false;
    }
}

// Starts fixrec-check.exe with that command line after its name, in the
// folder, standard input the NUL device, standard output to the sink,
// standard error to a pipe, and the environment (a block of UTF-16
// strings) if one is given; false, told, when it cannot be started.
bool start(const std::wstring& args, sink to, child* c, const std::wstring* environment = nullptr)
{
    *c = {};
    c->to = to;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out_w, err_w;
    if (to == sink::pipe) {
        EXPECT_TRUE(CreatePipe(&c->out_r, &out_w, &inherit, 1 << 20));
    } else {
        out_w = CreateFileW(sink_file(to).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(out_w, INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(CreatePipe(&c->err_r, &err_w, &inherit, 1 << 20));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    std::wstring line = L"\"" + program + L"\" " + args;
    bool started = create_process(program, line, environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                                  environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr, &si, &c->pi);
    if (!started)
        ADD_FAILURE() << "cannot start " << utf8(program) << ": error " << GetLastError();
    CloseHandle(in);
    CloseHandle(out_w);
    CloseHandle(err_w);
    return started;
}

// Waits for the end of what start() started, and gives what it wrote.
run_result finish(child* c)
{
    run_result r = {~0u, "", ""};
    // The pipes hold all that these runs write, so they are read after.
    if (WaitForSingleObject(c->pi.hProcess, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "fixrec-check still runs after 20 s";
        TerminateProcess(c->pi.hProcess, 99);
        WaitForSingleObject(c->pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(c->pi.hProcess, &r.status);
    CloseHandle(c->pi.hProcess);
    CloseHandle(c->pi.hThread);
    if (c->to == sink::pipe) {
        r.out = read_all(c->out_r);
        CloseHandle(c->out_r);
    } else if (c->to != sink::nul) {
        std::wstring out_file = sink_file(c->to);
        HANDLE f = CreateFileW(out_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        r.out = read_all(f);
        CloseHandle(f);
        DeleteFileW(out_file.c_str());
    }
    r.err = read_all(c->err_r);
    CloseHandle(c->err_r);
    return r;
}

run_result run(const std::wstring& args, sink to, const std::wstring* environment = nullptr)
{
    child c;
    if (!start(args, to, &c, environment))
        return {~0u, "", ""};
    return finish(&c);
}

// Folder names of 100 letters: three of them and a file are over
// MAX_PATH (260), the limit of a name not in its \\?\ form.
const std::wstring d100(100, L'd');
const std::wstring deep = d100 + L"\\" + d100 + L"\\" + d100;

class CheckWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wchar_t tmp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, tmp), 0u);
        folder = std::wstring(tmp) + L"fixrec-check-test-" + std::to_wstring(GetCurrentProcessId());
        win32_remove_tree(L"\\\\?\\" + folder);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        // Made in an order other than the names', which the system may keep.
        make_file(L"b.txt", "abcdefg\n");
        make_file(L"a.txt", "abcdef\n");
        make_file(L"ok.txt", "ok\n");
        make_file(L"C.txt", "abcdefgh\n");
        make_file(L"\u6f22\u5b57.txt", "toolong\n");
        make_file(L"dat\u00e9-\u20ac.txt", "x");
        make_file(L"-dash.txt", "abcde\n");
        make_file(L"-", "abcd\n");
        make_folder(L"sub.txt");
        make_file(L"sub.txt\\inner.txt", "abcdef\n");
        make_file(L"short.cbl", "abcdef\n");
        // Its short name, LONGER~1.CBL or the like, matches *.cbl.
        make_file(L"longername.cblx", "abcdefg\n");
        make_folder(L"dir");
        make_file(L"dir\\y.cbl", "abcdefg\n");
        make_file(L"dir\\x.cbl", "abcdef\n");
        make_file(L"dir\\notes.txt", "abcdef\n");
        make_folder(L"nodot");
        make_file(L"nodot\\noext", "abcdef\n");
        make_file(L"nodot\\a.txt", "abcdefg\n");
        make_folder(L"with space");
        make_file(L"with space\\z.cbl", "abcdef\n");
        make_folder(d100);
        make_folder(d100 + L"\\" + d100);
        make_folder(deep);
        make_file(deep + L"\\long.txt", "abcdef\n");
    }
    static void TearDownTestSuite() { win32_remove_tree(L"\\\\?\\" + folder); }
};

struct check_case {
    const char* name;
    std::wstring args;
    std::string out;
    std::string err;
    DWORD status;
};

// Runs a case to that sink: its status, output and errors as the case says.
void expect_case(const check_case& c, sink to)
{
    run_result r = run(c.args, to);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

const std::string cut6 = ":1: line of 6 bytes is cut to 4: drops \"ef\" from column 5\r\n";
// The closing line that a run converting one clean file of one line ends
// with, on standard error.
const std::string one_converted = "fixrec-check: 1 file, 0 with findings, 1 converted, 1 record written\r\n";
const std::string cut7 = ":1: line of 7 bytes is cut to 4: drops \"efg\" from column 5\r\n";
const std::string cut_toolong = ":1: line of 7 bytes is cut to 4: drops \"ong\" from column 5\r\n";
const std::string cut_dash = "-dash.txt:1: line of 5 bytes is cut to 4: drops \"e\" from column 5\r\n";
const std::string unfinished = ":1: last line has no LF: it is dropped; sed '$a\\' adds one\r\n";
// The findings of 4 *.txt in the folder.
const std::string all_txt = cut_dash + "a.txt" + cut6 + "b.txt" + cut7 +
                            "C.txt:1: line of 8 bytes is cut to 4: drops \"efgh\" from column 5\r\n"
                            "dat\xc3\xa9-\xe2\x82\xac.txt" + unfinished + "\xe6\xbc\xa2\xe5\xad\x97.txt" + cut_toolong;

// Each case to a pipe and to a file: the same bytes.
TEST_F(CheckWin32, NamesAndWildcards)
{
    const std::string not_found = reason(ERROR_FILE_NOT_FOUND);
    const check_case cases[] = {
        {"a wildcard: files only, sorted by name whatever their case, a first match that starts with - is a file",
         L"4 *.txt", all_txt, "", 1},
        {"in a folder, named as the folder is written", L"4 dir\\*.cbl", "dir\\x.cbl" + cut6 + "dir\\y.cbl" + cut7, "",
         1},
        {"in a folder written with /", L"4 dir/*.cbl", "dir/x.cbl" + cut6 + "dir/y.cbl" + cut7, "", 1},
        {"quoted, as a name with a space must be, and still expanded", L"4 \"with space\\*.cbl\"",
         "with space\\z.cbl" + cut6, "", 1},
        {"no match by a short 8.3 name", L"4 *.cbl *.cblx", "short.cbl" + cut6 + "longername.cblx" + cut7, "", 1},
        {"*. is the names with no dot, x.* also x, whether or not the system gave a name a short one",
         L"4 nodot\\*. nodot\\noext.*", "nodot\\noext" + cut6 + "nodot\\noext" + cut6, "", 1},
        {"a match named -, which alone is standard input, is a file", L"3 ?",
         ".\\-:1: line of 4 bytes is cut to 3: drops \"d\" from column 4\r\n", "", 1},
        {"- written out is still standard input", L"3 -", "", "", 0},
        {"a wildcard after the first file, even one that starts with -", L"4 a.txt -*.txt",
         "a.txt" + cut6 + cut_dash, "", 1},
        {"a wildcard that matches nothing is told, the other files still checked", L"4 nomatch*.c a.txt",
         "a.txt" + cut6, "fixrec-check: nomatch*.c: " + not_found + "\r\n", 2},
        {"a wildcard that matches only folders", L"4 sub*", "", "fixrec-check: sub*: " + not_found + "\r\n", 2},
        {"a wildcard in a folder that is not there", L"4 nodir\\*.c", "",
         "fixrec-check: nodir\\*.c: " + reason(ERROR_PATH_NOT_FOUND) + "\r\n", 2},
        {"a folder is walked, with and without a trailing \\; a file with one is none",
         L"4 sub.txt sub.txt\\ a.txt\\ a.txt", "sub.txt\\inner.txt" + cut6 + "sub.txt\\inner.txt" + cut6 + "a.txt" + cut6,
         "fixrec-check: a.txt\\: " + reason(open_error(L"a.txt\\")) + "\r\n", 2},
        {"names outside ASCII on the command line, one missing",
         L"4 dat\u00e9-\u20ac.txt \u6f22\u5b57.txt missing-\u00e9.txt",
         "dat\xc3\xa9-\xe2\x82\xac.txt" + unfinished + "\xe6\xbc\xa2\xe5\xad\x97.txt" + cut_toolong,
         "fixrec-check: missing-\xc3\xa9.txt: " + not_found + "\r\n", 2},
        {"names over MAX_PATH, with .. and /, and a wildcard in a long folder",
         L"4 " + d100 + L"\\" + d100 + L"\\..\\" + d100 + L"/" + d100 + L"\\long.txt " + deep + L"\\*.txt",
         utf8(d100 + L"\\" + d100 + L"\\..\\" + d100 + L"/" + d100 + L"\\long.txt") + cut6 + utf8(deep) +
             "\\long.txt" + cut6,
         "", 1},
        {"a name in the \\\\?\\ form, whose ? is no wildcard", L"4 \\\\?\\" + folder + L"\\a.txt",
         "\\\\?\\" + utf8(folder) + "\\a.txt" + cut6, "", 1},
        {"a name that starts with -, after --", L"4 -- -dash.txt", cut_dash, "", 1},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (sink to : {sink::pipe, sink::file}) {
            SCOPED_TRACE(to == sink::pipe ? "to a pipe" : "to a file");
            expect_case(c, to);
        }
    }
}

// cmd.exe makes the file of `> report.txt` before the program starts:
// standard output's file is no input, or what is written there would be
// read back, growing the file without end.
TEST_F(CheckWin32, StandardOutputsFileIsNoInput)
{
    const check_case cases[] = {
        {"a wildcard leaves it out, and matches the rest", L"4 *.txt", all_txt, "", 1},
        {"a wildcard that matches only it matches none", L"4 report*", "",
         "fixrec-check: report*: " + reason(ERROR_FILE_NOT_FOUND) + "\r\n", 2},
        {"named, it is told, the other files still checked", L"4 report.txt a.txt", "a.txt" + cut6,
         "fixrec-check: report.txt: input file is output file\r\n", 2},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_case(c, sink::report);
    }
}

// A message-mode pipe named as a file: a message of no bytes is not the
// end of it; the end is the writer's close.
TEST_F(CheckWin32, EmptyMessageOfANamedPipeIsNotTheEnd)
{
    std::wstring name = L"\\\\.\\pipe\\fixrec-check-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Overlapped, so that a program that never opens the pipe cannot hang the test.
    auto done = [&](BOOL now, DWORD* moved) {
        return now || (GetLastError() == ERROR_IO_PENDING && WaitForSingleObject(o.hEvent, 20000) == WAIT_OBJECT_0 &&
                       GetOverlappedResult(server, &o, moved, FALSE));
    };
    child c;
    ASSERT_TRUE(start(L"3 " + name, sink::pipe, &c));
    DWORD moved = 0;
    // The program may have opened the pipe already.
    bool connected = ConnectNamedPipe(server, &o) || GetLastError() == ERROR_PIPE_CONNECTED || done(FALSE, &moved);
    EXPECT_TRUE(connected) << "error " << GetLastError();
    auto put = [&](const char* msg) {
        DWORD n = static_cast<DWORD>(std::strlen(msg));
        EXPECT_TRUE(done(WriteFile(server, msg, n, &moved, &o), &moved))
            << "message of " << n << " bytes: error " << GetLastError();
    };
    // Its second line is only in the last message. A file is read in byte
    // mode, where Wine shows an empty message only when none follows it
    // yet: the last is written once the program has read the others.
    if (connected) {
        put("abcd\n");
        put("");
        FlushFileBuffers(server);
        put("efghi\n");
    }
    CloseHandle(server);
    CloseHandle(o.hEvent);
    run_result r = finish(&c);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.out, utf8(name) + ":1: line of 4 bytes is cut to 3: drops \"d\" from column 4\r\n" + utf8(name) +
                         ":2: line of 5 bytes is cut to 3: drops \"hi\" from column 4\r\n");
    EXPECT_EQ(r.err, "");
}

// Help and the version end their lines as the system does, CR LF, to a
// pipe and to a file alike.
TEST_F(CheckWin32, HelpAndVersionLinesEndInCrLf)
{
    for (const wchar_t* args : {L"--help", L"--version"}) {
        SCOPED_TRACE(utf8(args));
        for (sink to : {sink::pipe, sink::file}) {
            SCOPED_TRACE(to == sink::pipe ? "to a pipe" : "to a file");
            run_result r = run(args, to);
            EXPECT_EQ(r.status, 0u);
            EXPECT_EQ(r.err, "");
            ASSERT_GE(r.out.size(), 2u);
            EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
            std::size_t bare = 0;
            for (std::size_t lf = r.out.find('\n'); lf != std::string::npos; lf = r.out.find('\n', lf + 1))
                bare += lf == 0 || r.out[lf - 1] != '\r';
            EXPECT_EQ(bare, 0u) << r.out;
        }
    }
}

// NUL is a character device, as a console is, but takes bytes: findings
// written there are written, and no failure.
TEST_F(CheckWin32, OutputToTheNulDevice)
{
    run_result r = run(L"4 a.txt", sink::nul);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, "");
}

// What fixrec.exe makes of a file in the folder, read from its standard
// input, as `fixrec WIDTH < FILE` gives it; its messages, if any, with them.
// Each file's once: the tests do not change a file once made.
std::string fixrec_records(const std::wstring& width, const std::wstring& name)
{
    static std::map<std::wstring, std::string> made;
    auto known = made.find(width + L" " + name);
    if (known != made.end())
        return known->second;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileW(at(name).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(in, INVALID_HANDLE_VALUE) << utf8(name);
    HANDLE out_r, out_w;
    EXPECT_TRUE(CreatePipe(&out_r, &out_w, &inherit, 1 << 20));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out_w;
    si.hStdError = out_w;
    std::wstring line = L"\"" + fixrec + L"\" " + width;
    PROCESS_INFORMATION pi;
    bool started = create_process(fixrec, line, 0, nullptr, &si, &pi);
    CloseHandle(in);
    CloseHandle(out_w);
    std::string records;
    if (started) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        DWORD status = ~0u;
        GetExitCodeProcess(pi.hProcess, &status);
        EXPECT_EQ(status, 0u) << utf8(name);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        records = read_all(out_r);
    } else {
        ADD_FAILURE() << "cannot start " << utf8(fixrec) << ": error " << GetLastError();
    }
    CloseHandle(out_r);
    made[width + L" " + name] = records;
    return records;
}

// The files below a folder in the folder, named as below it, in byte
// order; a junction is not followed, and hidden names (the lock of a run
// in its output folder) are left out, as a walk leaves them.
void files_below(const std::wstring& dir, const std::wstring& prefix, std::vector<std::string>* names)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((at(dir) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            files_below(dir + L"\\" + name, prefix + name + L"\\", names);
        else
            names->push_back(utf8(prefix + name));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    if (prefix.empty())
        std::sort(names->begin(), names->end());
}

std::string file_bytes(const std::wstring& name)
{
    HANDLE f = CreateFileW(at(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes = f == INVALID_HANDLE_VALUE ? "(missing)" : read_all(f);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return bytes;
}

// A tree as a user's: names outside ASCII, a path beyond MAX_PATH, upper
// and lower case, a file not chosen, a hidden one, one that loses data, and
// a junction to a parent. Each run's records are exactly fixrec.exe's for
// each file; the file that loses data has none, and an older run's are
// gone, as are those a stopped run left half made (but for a name of the
// form older versions made, which is left alone). A second run converts
// into a folder within the tree, which its walk leaves out; a third
// replaces the first's records. (Wine 8 takes a name beyond MAX_PATH
// without its \\?\ form too; Windows does not.)
TEST_F(CheckWin32, TreeIsWalkedAndEachFileConvertedAsFixrecConvertsIt)
{
    const std::wstring kanji_cob = L"d\u00e9j\u00e0-\u20ac\\\u6f22\u5b57.cob";
    const std::wstring long_cpy = d100 + L"\\" + d100 + L"\\" + d100 + L"\\long.cpy";
    make_folder(L"tree");
    make_file(L"tree\\a.cbl", "ab\r\n\r\nab\tcd\nabcdefgh\r\n");
    make_file(L"tree\\UPPER.CBL", "UPPER\n");
    make_file(L"tree\\cut.cbl", "abcdefghij\n");
    make_file(L"tree\\notes.txt", "notes\n");
    make_file(L"tree\\.hidden.cbl", "hidden\n");
    make_folder(L"tree\\d\u00e9j\u00e0-\u20ac");
    make_file(L"tree\\" + kanji_cob, "\xe6\xbc\xa2\n");
    make_folder(L"tree\\" + d100);
    make_folder(L"tree\\" + d100 + L"\\" + d100);
    make_folder(L"tree\\" + d100 + L"\\" + d100 + L"\\" + d100);
    make_file(L"tree\\" + long_cpy, "long\r\nlonger\r\n");
    make_folder(L"tree\\sub");
    make_file(L"tree\\sub\\b.cbl", "b\n");
    ASSERT_TRUE(win32_make_junction(folder + L"\\tree\\sub", L"up"));
    make_folder(L"out");
    make_file(L"out\\cut.cbl.rec", "old records\r\n");
    // What stopped runs left: of this version's form, and of the old one,
    // which may be a user's own and is left alone.
    make_file(L"out\\a.cbl.rec.partial-0z9y8x", "half");
    make_file(L"out\\a.cbl.rec.partial", "old half");

    std::vector<std::string> chosen = {"UPPER.CBL.rec", "a.cbl.rec", utf8(long_cpy) + ".rec", "sub\\b.cbl.rec",
                                       utf8(kanji_cob) + ".rec"};
    std::vector<std::string> all = chosen;
    all.push_back("notes.txt.rec");
    chosen.push_back("a.cbl.rec.partial");
    std::sort(chosen.begin(), chosen.end());
    std::sort(all.begin(), all.end());
    struct {
        const char* name;
        std::wstring args;
        std::wstring outdir;
        const std::vector<std::string>& records;
        std::string closing;  // the run's closing line, on standard error
    } const runs[] = {
        {"by their names' patterns, into a folder beside the tree",
         L"8 --name *.cbl --name *.COB --name *.cpy --convert out tree", L"out", chosen,
         "fixrec-check: 6 files, 1 with findings, 5 converted, 9 records written, 1 held back (1 cut): 1 cut\r\n"},
        {"every file, into a folder within the tree", L"8 --convert tree\\out tree", L"tree\\out", all,
         "fixrec-check: 7 files, 1 with findings, 6 converted, 10 records written, 1 held back (1 cut): 1 cut\r\n"},
        {"again, over the records of the first run", L"8 --name *.cbl --name *.COB --name *.cpy --convert out tree",
         L"out", chosen,
         "fixrec-check: 6 files, 1 with findings, 5 converted, 9 records written, 1 held back (1 cut): 1 cut\r\n"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        run_result got = run(r.args, sink::pipe);
        EXPECT_EQ(got.status, 1u);
        EXPECT_EQ(got.err, r.closing);
        // The findings of cut.cbl, and no others.
        EXPECT_EQ(got.out.rfind("tree\\cut.cbl:1: line of 10 bytes is cut to 8: drops \"ij\" from column 9\r\n", 0), 0u) << got.out;
        for (std::size_t at = 0; at < got.out.size(); at = got.out.find('\n', at) + 1)
            EXPECT_EQ(got.out.compare(at, 13, "tree\\cut.cbl:"), 0) << got.out;
        std::vector<std::string> made;
        files_below(r.outdir, L"", &made);
        EXPECT_EQ(made, r.records);
        for (const std::string& rec : made) {
            if (rec == "a.cbl.rec.partial") {
                EXPECT_EQ(file_bytes(r.outdir + L"\\" + wide(rec)), "old half");
                continue;
            }
            std::wstring name = wide(rec.substr(0, rec.size() - 4));
            EXPECT_EQ(file_bytes(r.outdir + L"\\" + wide(rec)), fixrec_records(L"8", L"tree\\" + name)) << rec;
        }
    }
}

// A list's names on Windows: \ separates parts as / does, and each file's
// records keep its folders below the output folder. A name from a root,
// a share, a drive (its current folder too) or with a stream's colon is
// not below the current folder, nor one with a .. part, which a part of
// dots and spaces is too, as the system drops them; each is told and the
// others taken. Names that differ only in case are one file's records.
TEST_F(CheckWin32, ListsKeepTheirFoldersBelowTheOutputFolder)
{
    make_folder(L"lists");
    make_folder(L"lists\\src");
    make_folder(L"lists\\src\\a");
    make_file(L"lists\\src\\a\\x.cbl", "x\n");
    make_file(L"lists\\src\\z.cbl", "z\n");
    std::string drive = utf8(folder.substr(0, 2));
    make_file(L"lists\\names.txt", "lists\\src\\a\\x.cbl\r\n"
                                   "\r\n"
                                   "lists/src/z.cbl\r\n" +
                                       drive + "lists\\src\\z.cbl\r\n"
                                   "\\\\server\\share\\z.cbl\r\n"
                                   "\\lists\\src\\z.cbl\r\n"
                                   "lists\\..\\lists\\src\\z.cbl\r\n"
                                   "lists\\src\\.. \\src\\z.cbl\r\n"
                                   "lists\\src\\z.cbl:stream\r\n"
                                   "LISTS\\SRC\\Z.CBL\r\n"
                                   "lists\\src\r\n");
    run_result r = run(L"8 --convert lists\\out --files-from lists\\names.txt", sink::pipe);
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fixrec-check: " + drive + "lists\\src\\z.cbl: names a drive or a stream: not taken from a list\r\n"
                     "fixrec-check: \\\\server\\share\\z.cbl: is an absolute name: not taken from a list\r\n"
                     "fixrec-check: \\lists\\src\\z.cbl: is an absolute name: not taken from a list\r\n"
                     "fixrec-check: lists\\..\\lists\\src\\z.cbl: has a .. part: not taken from a list\r\n"
                     "fixrec-check: lists\\src\\.. \\src\\z.cbl: has a .. part: not taken from a list\r\n"
                     "fixrec-check: lists\\src\\z.cbl:stream: names a drive or a stream: not taken from a list\r\n"
                     "fixrec-check: LISTS\\SRC\\Z.CBL: lists\\out\\LISTS\\SRC\\Z.CBL.rec holds the records of "
                     "lists/src/z.cbl already\r\n"
                     "fixrec-check: lists\\src: is a folder: not taken from a list\r\n"
                     "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written\r\n");
    std::vector<std::string> made;
    files_below(L"lists\\out", L"", &made);
    EXPECT_EQ(made, (std::vector<std::string>{"lists\\src\\a\\x.cbl.rec", "lists\\src\\z.cbl.rec"}));
    EXPECT_EQ(file_bytes(L"lists\\out\\lists\\src\\a\\x.cbl.rec"), fixrec_records(L"8", L"lists\\src\\a\\x.cbl"));
    EXPECT_EQ(file_bytes(L"lists\\out\\lists\\src\\z.cbl.rec"), fixrec_records(L"8", L"lists\\src\\z.cbl"));
}

// Two files whose records would have one name on Windows, where case does
// not tell names apart: the second is status 2, told, and the first's
// records stay. Named on the command line, or found in walks of two folders.
TEST_F(CheckWin32, RecordsWhoseNamesDifferOnlyInCase)
{
    make_folder(L"cases");
    make_folder(L"cases\\a");
    make_folder(L"cases\\b");
    make_file(L"cases\\a\\X.CBL", "first\n");
    make_file(L"cases\\b\\x.cbl", "second\n");
    const check_case cases[] = {
        {"two files", L"8 --convert cases\\out1 cases\\a\\X.CBL cases\\b\\x.cbl", "",
         "fixrec-check: cases\\b\\x.cbl: cases\\out1\\x.cbl.rec holds the records of cases\\a\\X.CBL already\r\n" + one_converted,
         2},
        {"two folders", L"8 --convert cases\\out2 cases\\a cases\\b", "",
         "fixrec-check: cases\\b\\x.cbl: cases\\out2\\x.cbl.rec holds the records of cases\\a\\x.cbl already\r\n" + one_converted,
         2},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_case(c, sink::pipe);
        std::wstring outdir = c.args.substr(12, 10);
        std::vector<std::string> made;
        files_below(outdir, L"", &made);
        EXPECT_EQ(made, std::vector<std::string>{"X.CBL.rec"});
        EXPECT_EQ(file_bytes(outdir + L"\\X.CBL.rec"), fixrec_records(L"8", L"cases\\a\\X.CBL"));
    }
}

// A name that starts with its drive and no separator ("C:b.cbl", "C:") is
// in that drive's current folder: its records are named by what follows
// the colon, and a walk of "C:" names its files "C:name".
TEST_F(CheckWin32, NamesInADrivesCurrentFolder)
{
    make_folder(L"drive");
    make_file(L"drv.cbl", "b\n");
    std::wstring drive = folder.substr(0, 2);
    ASSERT_EQ(drive[1], L':');
    run_result r = run(L"8 --convert drive\\out " + drive + L"drv.cbl", sink::pipe);
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.err, one_converted);
    std::vector<std::string> made;
    files_below(L"drive\\out", L"", &made);
    EXPECT_EQ(made, std::vector<std::string>{"drv.cbl.rec"});
    EXPECT_EQ(file_bytes(L"drive\\out\\drv.cbl.rec"), fixrec_records(L"8", L"drv.cbl"));
    // The drive's current folder walked: its file is found there, not at
    // the drive's root.
    r = run(L"8 --name drv.cbl " + drive, sink::pipe);
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // An output folder named from its drive's root: the drive is no
    // folder to make, here or anywhere.
    r = run(L"8 --convert \"" + folder + L"\\drive\\whole\" drv.cbl", sink::pipe);
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(file_bytes(L"drive\\whole\\drv.cbl.rec"), fixrec_records(L"8", L"drv.cbl"));
    EXPECT_EQ(GetFileAttributesW((folder + L"\\" + drive.substr(0, 1)).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder that tells case apart (Wine's, or one that Windows was told to)
// may hold both: they are taken one after the other, as the walk's order
// puts letters of either case together, and the second is status 2.
TEST_F(CheckWin32, NamesInOneFolderThatDifferOnlyInCase)
{
    if (!win32_under_wine())
        GTEST_SKIP() << "needs a folder that tells case apart";
    make_folder(L"onefolder");
    make_file(L"onefolder\\x.cbl", "second\n");
    make_file(L"onefolder\\Y.CBL", "third\n");
    // Moved in whole, in one step, by a POSIX program, which tells case apart.
    make_file(L"X.CBL.first", "first\n");
    ASSERT_TRUE(win32_posix(L"/bin/mv ../X.CBL.first X.CBL", folder + L"\\onefolder",
                            folder + L"\\onefolder\\X.CBL", true));
    run_result r = run(L"8 --convert onefolder.out onefolder", sink::pipe);
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "fixrec-check: onefolder\\x.cbl: onefolder.out\\x.cbl.rec holds the records of onefolder\\X.CBL already\r\n"
              "fixrec-check: 2 files, 0 with findings, 2 converted, 2 records written\r\n");
    std::vector<std::string> made;
    files_below(L"onefolder.out", L"", &made);
    EXPECT_EQ(made, (std::vector<std::string>{"X.CBL.rec", "Y.CBL.rec"}));
    EXPECT_EQ(file_bytes(L"onefolder.out\\X.CBL.rec"), "first   \r\n");
}

bool is_link(const std::wstring& name)
{
    DWORD a = GetFileAttributesW(at(name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A link to a folder below the output folder (a junction; under Wine a
// POSIX link, which it shows as one) is never followed: where an output
// folder should be, where a file's records go, and of a temporary name's
// form, which the sweep leaves, as a folder. Each is that file's error,
// status 2, and the other files go on.
TEST_F(CheckWin32, LinksBelowTheOutputFolderAreLeftAlone)
{
    make_folder(L"links");
    make_folder(L"links\\tree");
    make_folder(L"links\\tree\\a");
    make_file(L"links\\tree\\a\\x.cbl", "x\n");
    make_file(L"links\\tree\\y.cbl", "y\n");
    make_file(L"links\\tree\\z.cbl", "z\n");
    make_folder(L"links\\out");
    // Each to links, the folder above the output folder.
    for (const wchar_t* name : {L"a", L"y.cbl.rec", L"z.cbl.rec.partial-abc123"})
        ASSERT_TRUE(win32_make_junction(folder + L"\\links\\out", name));
    run_result r = run(L"8 --convert links\\out links\\tree", sink::pipe);
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fixrec-check: links\\out\\a: is a link: left alone\r\n"
                     "fixrec-check: links\\out\\y.cbl.rec: is a link: left alone\r\n"
                     "fixrec-check: 3 files, 0 with findings, 1 converted, 1 record written\r\n");
    std::vector<std::string> made;
    files_below(L"links\\out", L"", &made);
    EXPECT_EQ(made, std::vector<std::string>{"z.cbl.rec"});
    EXPECT_EQ(file_bytes(L"links\\out\\z.cbl.rec"), fixrec_records(L"8", L"links\\tree\\z.cbl"));
    for (const wchar_t* name : {L"links\\out\\a", L"links\\out\\y.cbl.rec", L"links\\out\\z.cbl.rec.partial-abc123"})
        EXPECT_TRUE(is_link(name)) << utf8(name);
    // Nothing was written where they lead.
    made.clear();
    files_below(L"links", L"", &made);
    EXPECT_EQ(made, (std::vector<std::string>{"out\\z.cbl.rec", "tree\\a\\x.cbl", "tree\\y.cbl", "tree\\z.cbl"}));
}

// Under Wine a POSIX link to a file shows as the file: records are
// renamed over it, and an old file's records removed, each replacing the
// link as a name, so that what it leads to stays whole.
TEST_F(CheckWin32, LinksToFilesUnderWineAreReplacedNotFollowed)
{
    if (!win32_under_wine())
        GTEST_SKIP() << "a POSIX link to a file is Wine's";
    make_folder(L"flinks");
    make_folder(L"flinks\\tree");
    make_file(L"flinks\\tree\\ok.cbl", "ok\n");
    make_file(L"flinks\\tree\\long.cbl", "a line too long\n");
    make_file(L"flinks\\profile", "PATH=/bin\n");
    make_folder(L"flinks\\out");
    for (const wchar_t* name : {L"ok.cbl.rec", L"long.cbl.rec"})
        ASSERT_TRUE(win32_make_file_link(folder + L"\\flinks\\out", name, L"../profile"));
    run_result r = run(L"8 --convert flinks\\out flinks\\tree", sink::pipe);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.out, "flinks\\tree\\long.cbl:1: line of 15 bytes is cut to 8: drops \"oo long\" from column 9\r\n"
                     "flinks\\tree\\long.cbl: held back, no records written\r\n");
    EXPECT_EQ(r.err, "fixrec-check: 2 files, 1 with findings, 1 converted, 1 record written, 1 held back (1 cut): 1 cut\r\n");
    EXPECT_EQ(file_bytes(L"flinks\\profile"), "PATH=/bin\n");
    std::vector<std::string> made;
    files_below(L"flinks\\out", L"", &made);
    EXPECT_EQ(made, std::vector<std::string>{"ok.cbl.rec"});
    EXPECT_EQ(file_bytes(L"flinks\\out\\ok.cbl.rec"), fixrec_records(L"8", L"flinks\\tree\\ok.cbl"));
}

// Each name in a tree is the file of that name: a trailing dot or space
// is kept, so that "a.cbl." is judged on its own bytes beside a clean
// "a.cbl", and "b.cbl " is found; a device's name is a file, read as one,
// and never waited on.
TEST_F(CheckWin32, EachNameInATreeIsItsOwnFile)
{
    make_folder(L"names");
    const struct {
        const wchar_t* name;
        const char* bytes;
    } files[] = {
        {L"a.cbl", "abc\n"}, {L"a.cbl.", "abcdefghijkl\n"}, {L"b.cbl ", "b\n"},
        {L"nul", "nul\n"},   {L"aux.cbl", "aux\n"},         {L"com1", "com1\n"},
    };
    for (const auto& f : files)
        make_file(L"names\\" + std::wstring(f.name), f.bytes);
    run_result r = run(L"8 --convert names.out names", sink::pipe);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.out, "names\\a.cbl.:1: line of 12 bytes is cut to 8: drops \"ijkl\" from column 9\r\n"
                     "names\\a.cbl.: held back, no records written\r\n");
    EXPECT_EQ(r.err, "fixrec-check: 6 files, 1 with findings, 5 converted, 5 records written, 1 held back (1 cut): 1 cut\r\n");
    std::vector<std::string> made;
    files_below(L"names.out", L"", &made);
    EXPECT_EQ(made, (std::vector<std::string>{"a.cbl.rec", "aux.cbl.rec", "b.cbl .rec", "com1.rec", "nul.rec"}));
    for (const std::string& rec : made)
        EXPECT_EQ(file_bytes(L"names.out\\" + wide(rec)),
                  fixrec_records(L"8", L"names\\" + wide(rec.substr(0, rec.size() - 4))))
            << rec;
}

// Under Wine, the POSIX name of a Windows one, or empty.
std::wstring wine_unix_name(const std::wstring& name)
{
    using unix_name_of = char*(CDECL*)(LPCWSTR);
    auto unix_name = reinterpret_cast<unix_name_of>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const char* u = unix_name ? unix_name(name.c_str()) : nullptr;
    return u ? wide(u) : L"";
}

// Under Wine, the link in the prefix's dosdevices that is drive's.
std::wstring wine_drive_link(const std::wstring& drive)
{
    std::wstring c = wine_unix_name(L"C:\\");
    std::size_t at = c.find(L"/c:");
    if (at == std::wstring::npos)
        return L"";
    return c.substr(0, at + 1) + static_cast<wchar_t>(drive[0] - L'A' + L'a') + L":";
}

// A drive letter for the folder, from Q: on, as subst makes one; under
// Wine a link in its prefix's dosdevices, which Wine reads at each name.
// Empty when none can be had.
std::wstring map_drive(const std::wstring& target, const std::wstring& marker)
{
    for (wchar_t letter = L'Q'; letter <= L'Y'; letter++) {
        std::wstring drive = std::wstring(1, letter) + L":";
        if (GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_NO_ROOT_DIR)
            continue;
        if (!win32_under_wine()) {
            if (DefineDosDeviceW(0, drive.c_str(), target.c_str()))
                return drive;
            continue;
        }
        std::wstring link = wine_drive_link(drive), to = wine_unix_name(target);
        if (link.empty() || to.empty())
            return L"";
        // Another run may take the letter first: its marker is not ours.
        if (win32_posix(L"/bin/ln -s " + to + L" " + link, folder, drive + L"\\" + marker, true))
            return drive;
    }
    return L"";
}

void unmap_drive(const std::wstring& drive)
{
    if (win32_under_wine())
        win32_posix(L"/bin/rm " + wine_drive_link(drive), folder, drive + L"\\", false);
    else
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
}

// "Q:\" and "Q:/" are Q's root, where "Q:" is its current folder (here
// Q:\current, as the environment of the run says).
TEST_F(CheckWin32, OutputFolderAtADrivesRoot)
{
    make_folder(L"root");
    make_folder(L"root\\current");
    make_file(L"root\\marker", "");
    make_folder(L"rootsrc");
    make_file(L"rootsrc\\r.cbl", "r\n");
    std::wstring drive = map_drive(folder + L"\\root", L"marker");
    if (drive.empty())
        GTEST_SKIP() << "no drive letter can be had";
    // The environment as it is, and Q's current folder, which cmd.exe keeps
    // in a variable of its own, "=Q:".
    std::wstring environment;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* v = block; *v; v += std::wcslen(v) + 1)
        environment += std::wstring(v) + L'\0';
    FreeEnvironmentStringsW(block);
    environment += L"=" + drive + L"=" + drive + L"\\current" + L'\0';
    const struct {
        std::wstring outdir;
        std::wstring records;  // below root
    } runs[] = {
        {drive + L"\\", L"r.cbl.rec"},
        {drive + L"/", L"r.cbl.rec"},
        {drive, L"current\\r.cbl.rec"},
    };
    for (const auto& c : runs) {
        SCOPED_TRACE(utf8(c.outdir));
        run_result r = run(L"8 --convert " + c.outdir + L" rootsrc", sink::pipe, &environment);
        EXPECT_EQ(r.status, 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, one_converted);
        std::vector<std::string> made, expected = {utf8(c.records), "marker"};
        files_below(L"root", L"", &made);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
        EXPECT_EQ(file_bytes(L"root\\" + c.records), fixrec_records(L"8", L"rootsrc\\r.cbl"));
        DeleteFileW(at(L"root\\" + c.records).c_str());
    }
    unmap_drive(drive);
}

// Two folders whose names differ only in case, in a folder that tells
// case apart (Wine's): their records would be in one folder on Windows,
// so the second is status 2, told, and the first's records stay.
TEST_F(CheckWin32, FoldersThatDifferOnlyInCase)
{
    if (!win32_under_wine())
        GTEST_SKIP() << "needs a folder that tells case apart";
    make_folder(L"twofolders");
    ASSERT_TRUE(win32_posix(L"/bin/mkdir SUB sub", folder + L"\\twofolders", folder + L"\\twofolders\\sub", true));
    ASSERT_TRUE(win32_there(folder + L"\\twofolders\\SUB"));
    make_file(L"twofolders\\SUB\\x.cbl", "first\n");
    make_file(L"twofolders\\sub\\x.cbl", "second\n");
    run_result r = run(L"8 --convert twofolders.out twofolders", sink::pipe);
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "fixrec-check: twofolders\\sub: twofolders.out\\sub holds the records of twofolders\\SUB already\r\n" +
                  one_converted);
    std::vector<std::string> made;
    files_below(L"twofolders.out", L"", &made);
    EXPECT_EQ(made, std::vector<std::string>{"SUB\\x.cbl.rec"});
    EXPECT_EQ(file_bytes(L"twofolders.out\\SUB\\x.cbl.rec"), "first   \r\n");
}

// A run converting into a folder holds it: a second run into it is
// refused at once, status 2, and takes nothing and sweeps nothing; once
// the first has ended, however it ended, the folder is free again.
TEST_F(CheckWin32, SecondRunIntoAnOutputFolderIsRefused)
{
    make_folder(L"busy");
    make_folder(L"busy\\tree");
    make_file(L"busy\\tree\\a.cbl", "a\n");
    make_folder(L"busy\\out");
    // The first run reads a pipe, which holds it until the pipe is written.
    std::wstring name = L"\\\\.\\pipe\\fixrec-check-busy-" + std::to_wstring(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED o = {};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    child first;
    ASSERT_TRUE(start(L"8 --convert busy\\out " + name, sink::pipe, &first));
    DWORD moved = 0;
    // Opened: the first run is past its lock and its sweep.
    bool connected = ConnectNamedPipe(server, &o) || GetLastError() == ERROR_PIPE_CONNECTED ||
                     (GetLastError() == ERROR_IO_PENDING && WaitForSingleObject(o.hEvent, 20000) == WAIT_OBJECT_0 &&
                      GetOverlappedResult(server, &o, &moved, FALSE));
    EXPECT_TRUE(connected) << "error " << GetLastError();
    make_file(L"busy\\out\\left.cbl.rec.partial-abc123", "half");

    run_result second = run(L"8 --convert busy\\out busy\\tree", sink::pipe);
    EXPECT_EQ(second.status, 2u);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "fixrec-check: busy\\out: another run is converting into it\r\n");
    std::vector<std::string> made;
    files_below(L"busy\\out", L"", &made);
    EXPECT_EQ(made, std::vector<std::string>{"left.cbl.rec.partial-abc123"});

    CloseHandle(server);
    CloseHandle(o.hEvent);
    run_result ended = finish(&first);
    EXPECT_EQ(ended.status, 0u) << ended.err;
    run_result third = run(L"8 --convert busy\\out busy\\tree", sink::pipe);
    EXPECT_EQ(third.status, 0u) << third.err;
    made.clear();
    files_below(L"busy\\out", L"", &made);
    // The pipe's records too, named by the pipe, of the nothing it gave.
    EXPECT_EQ(made, (std::vector<std::string>{"a.cbl.rec", utf8(name.substr(9)) + ".rec"}));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (argc != 3 || !w || n < 3) {
        std::fprintf(stderr, "usage: check_win32_test FIXREC-CHECK.EXE FIXREC.EXE\n");
        return 2;
    }
    // A path as Windows takes it: under Wine a POSIX path is drive Z:.
    for (int i : {1, 2}) {
        std::wstring& to = i == 1 ? program : fixrec;
        to = w[n - 3 + i];
        if (!to.empty() && to[0] == L'/')
            to = L"Z:" + to;
        for (wchar_t& c : to)
            if (c == L'/')
                c = L'\\';
    }
    LocalFree(w);
    return RUN_ALL_TESTS();
}

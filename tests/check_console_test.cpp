// fixrec-check.exe on a real console, whose findings and messages name
// files outside ASCII: Wine, given a terminal as its standard handles,
// gives the program console handles, and its console host draws on the
// terminal, in the terminal's UTF-8, the UTF-16 text the program writes.
// A program that wrote UTF-8 bytes to a console would have them read in
// the console's code page (437 under Wine) and drawn as other characters.
//
//   check_console_test WINE FIXREC-CHECK.EXE
//
// The console host draws each write between a hide-cursor and a
// show-cursor sequence and may draw spaces as cursor moves; the lines of
// text are read back from that.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::string wine, program;
std::string folder;  // the files below, made afresh for the run

// The lines a terminal shows of what was drawn, drawn from its left
// edge down: control sequences gone, a cursor move right as spaces.
std::vector<std::string> screen_lines(const std::string& drawn)
{
    std::vector<std::string> lines{""};
    for (std::size_t i = 0; i < drawn.size(); i++) {
        char c = drawn[i];
        if (c == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
            std::size_t end = drawn.find_first_not_of("0123456789;?", i + 2);
            if (end == std::string::npos)
                break;
            std::string arg = drawn.substr(i + 2, end - i - 2);
            if (drawn[end] == 'C')
                lines.back().append(arg.empty() ? 1 : std::stoul(arg), ' ');
            i = end;
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

struct console_run {
    int status;  // the wait status
    std::string drawn;
};

// Runs the program under Wine on a new terminal of 2,000 columns, which
// the longest finding fits, in the folder, with a UTF-8 locale for the
// terminal's text, until it ends (60 s at most).
console_run run_on_console(const std::vector<std::string>& args)
{
    console_run r = {-1, ""};
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no terminal: " << std::strerror(errno);
        return r;
    }
    winsize size = {};
    size.ws_row = 50;
    size.ws_col = 2000;
    ioctl(master, TIOCSWINSZ, &size);
    std::string slave_name = ptsname(master);
    std::vector<char*> argv;
    argv.push_back(wine.data());
    argv.push_back(program.data());
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("LC_ALL", "C.UTF-8", 1);
        execv(wine.c_str(), argv.data());
        _exit(127);
    }
    char buf[65536];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            ADD_FAILURE() << "nothing drawn for 60 s";
            kill(pid, SIGKILL);
            break;
        }
        ssize_t n = read(master, buf, sizeof buf);
        // The terminal's last user has gone: EIO.
        if (n <= 0)
            break;
        r.drawn.append(buf, static_cast<std::size_t>(n));
    }
    waitpid(pid, &r.status, 0);
    close(master);
    return r;
}

// Under load, Wine sometimes fails to start a 64-bit program at all (see
// tests/wine-launch.sh): start.exe says so on the terminal and ends with
// status 1, and nothing of the program's is drawn.
bool start_failed(const console_run& r)
{
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1 &&
           r.drawn.find("ShellExecuteEx failed: Internal error.") != std::string::npos &&
           r.drawn.find("fixrec-check") == std::string::npos && r.drawn.find(".txt") == std::string::npos;
}

// Runs it, and again when Wine failed to start it, up to 3 starts, each
// retry said on standard error and in the file named by FIXREC_WINE_RETRY_LOG.
console_run run_started(const std::vector<std::string>& args)
{
    for (int start = 1;; start++) {
        console_run r = run_on_console(args);
        if (start == 3 || !start_failed(r))
            return r;
        std::string note = "check_console_test: " + program +
                           ": Wine could not start it (ShellExecuteEx failed), starting again, " +
                           std::to_string(start + 1) + " of 3\n";
        std::fputs(note.c_str(), stderr);
        if (const char* log = std::getenv("FIXREC_WINE_RETRY_LOG")) {
            if (std::FILE* f = std::fopen(log, "a")) {
                std::fputs(note.c_str(), f);
                std::fclose(f);
            }
        }
    }
}

void make_file(const std::string& name, const std::string& text)
{
    std::ofstream f(folder + "/" + name, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << name;
}

// Folders of 80 euro signs (240 bytes each); six of them make names of
// about 1,450 bytes, 100 findings of which the program writes in several
// blocks, which end inside their characters: a character's bytes come
// in two writes.
const std::string euros = [] {
    std::string s;
    for (int i = 0; i < 80; i++)
        s += "\xe2\x82\xac";
    return s;
}();
const std::string deep = euros + "/" + euros + "/" + euros + "/" + euros + "/" + euros + "/" + euros;

class CheckConsole : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/fixrec-check-console-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        make_file("dat\xc3\xa9-\xe2\x82\xac.txt", "x");
        make_file("\xe6\xbc\xa2\xe5\xad\x97.txt", "toolong\n");
        std::string path = folder;
        for (std::size_t from = 0; from < deep.size(); from += euros.size() + 1) {
            path += "/" + euros;
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << std::strerror(errno);
        }
        // Names of different lengths: where a block ends in them differs.
        std::string lines;
        for (int i = 0; i < 100; i++)
            lines += "abcdef\n";
        for (int n = 1; n <= 8; n++) {
            std::string name;
            for (int i = 0; i < n; i++)
                name += "\xc3\xa9";
            ASSERT_NO_FATAL_FAILURE(make_file(deep + "/" + name + ".txt", lines));
        }
    }
    static void TearDownTestSuite()
    {
        std::string rm = "rm -rf '" + folder + "'";
        if (std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
};

TEST_F(CheckConsole, NamesOutsideAsciiShowInFindingsAndMessages)
{
    console_run r = run_started({"4", "dat\xc3\xa9-\xe2\x82\xac.txt", "\xe6\xbc\xa2\xe5\xad\x97.txt",
                                 "missing-\xc3\xa9.txt"});
    ASSERT_TRUE(WIFEXITED(r.status)) << r.drawn;
    EXPECT_EQ(WEXITSTATUS(r.status), 2);
    std::vector<std::string> lines = screen_lines(r.drawn);
    ASSERT_EQ(lines.size(), 3u) << r.drawn;
    EXPECT_EQ(lines[0], "dat\xc3\xa9-\xe2\x82\xac.txt:1: last line has no LF: it is dropped; sed '$a\\' adds one");
    EXPECT_EQ(lines[1], "\xe6\xbc\xa2\xe5\xad\x97.txt:1: line of 7 bytes is cut to 4: drops \"ong\" from column 5");
    // The reason is the system's, in its words.
    EXPECT_EQ(lines[2].rfind("fixrec-check: missing-\xc3\xa9.txt: ", 0), 0u) << lines[2];
}

// 100 findings in each of 8 files with names of about 1,450 bytes, some
// 1.2 MB: the program writes each file's in blocks, which end inside the
// names' characters, and where differs with the name's length.
TEST_F(CheckConsole, LongNamesAcrossBlocksOfFindings)
{
    console_run r = run_started({"4", deep + "\\*.txt"});
    ASSERT_TRUE(WIFEXITED(r.status)) << r.drawn.substr(0, 4096);
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    std::vector<std::string> expected;
    for (int n = 1; n <= 8; n++) {
        std::string name;
        for (int i = 0; i < n; i++)
            name += "\xc3\xa9";
        for (int line = 1; line <= 100; line++)
            expected.push_back(deep + "\\" + name + ".txt:" + std::to_string(line) + ": line of 6 bytes is cut to 4: drops \"ef\" from column 5");
    }
    std::vector<std::string> lines = screen_lines(r.drawn);
    ASSERT_EQ(lines.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (lines[i] == expected[i] || wrong++ >= 3)
            continue;
        std::size_t at = 0;
        while (at < lines[i].size() && at < expected[i].size() && lines[i][at] == expected[i][at])
            at++;
        ADD_FAILURE() << "line " << i + 1 << " differs from its byte " << at + 1 << ": shows\n"
                      << lines[i].substr(at < 12 ? 0 : at - 12, 40) << "\nnot\n"
                      << expected[i].substr(at < 12 ? 0 : at - 12, 40);
    }
    EXPECT_EQ(wrong, 0) << "lines shown wrong";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_console_test WINE FIXREC-CHECK.EXE\n");
        return 2;
    }
    wine = argv[1];
    // It runs in a folder of its own.
    char* full = realpath(argv[2], nullptr);
    program = full ? full : argv[2];
    std::free(full);
    return RUN_ALL_TESTS();
}

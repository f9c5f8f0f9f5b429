// fixrec.exe on a real console: Wine, given a terminal as its standard
// handles, gives the program console handles (a character device), and
// its console host draws on the terminal what the program writes.
//
//   wine_console_test WINE PROGRAM.EXE
//
// The console host echoes each typed line, draws each write between a
// hide-cursor and a show-cursor sequence, and draws spaces as cursor moves;
// a small screen model reads that back as lines of text.
//
// A typed Ctrl-Z cannot end the input here: Wine's console line editing
// takes it as an editing key, so the program never sees it. The unit tests
// cover a Ctrl-Z read from a console.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::string wine, program;

// What a terminal shows: each line's text, and how far the cursor went
// along it (spaces drawn as cursor moves leave no text behind).
struct screen {
    std::vector<std::string> text{""};
    std::vector<std::size_t> reach{0};
    std::size_t row = 0, col = 0;
    std::string raw;  // every byte drawn

    void at_col(std::size_t c)
    {
        col = c;
        if (col > reach[row])
            reach[row] = col;
    }
    void feed(const std::string& bytes)
    {
        raw += bytes;
        for (std::size_t i = 0; i < bytes.size(); i++) {
            char c = bytes[i];
            if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = bytes.find_first_of("ABCDHJKlhm", i + 2);
                if (end == std::string::npos)
                    break;
                std::string arg = bytes.substr(i + 2, end - i - 2);
                if (bytes[end] == 'C')
                    at_col(col + (arg.empty() ? 1 : std::stoul(arg)));
                else if (bytes[end] == 'K' && text[row].size() > col)
                    text[row].resize(col);
                i = end;
            } else if (c == '\r') {
                col = 0;
            } else if (c == '\n') {
                row++;
                col = 0;
                if (row == text.size()) {
                    text.emplace_back();
                    reach.push_back(0);
                }
            } else if (static_cast<unsigned char>(c) >= ' ') {
                if (text[row].size() <= col)
                    text[row].resize(col + 1, ' ');
                text[row][col] = c;
                at_col(col + 1);
            }
        }
    }
    std::size_t draws() const
    {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = raw.find("\x1b[?25l", at)) != std::string::npos; at++)
            n++;
        return n;
    }
};

// Reads from the terminal into s until it has moved past line row, or 30 s
// of silence.
bool read_until_row(int fd, screen* s, std::size_t row)
{
    char buf[4096];
    while (s->row <= row) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return false;
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0)
            return false;
        s->feed(std::string(buf, static_cast<std::size_t>(r)));
    }
    return true;
}

// Starts the program on a new terminal, whose far end *master is ours.
pid_t start_on_terminal(int* master)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0)
        return -1;
    std::string slave_name = ptsname(*master);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(*master);
        execl(wine.c_str(), wine.c_str(), program.c_str(), "4", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Reads what is still drawn, until the terminal has been quiet for 2 s or
// is closed.
void drain(int master, screen* s)
{
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        ssize_t r = poll(&p, 1, 2000) > 0 ? read(master, buf, sizeof buf) : 0;
        if (r <= 0)
            return;
        s->feed(std::string(buf, static_cast<std::size_t>(r)));
    }
}

// Waits up to 5 s for the program to end: its wait status, or -1.
int reap(pid_t pid)
{
    int st = 0;
    for (int tries = 0; tries < 50; tries++) {
        if (waitpid(pid, &st, WNOHANG) == pid)
            return st;
        usleep(100000);
    }
    return -1;
}

// Under load, Wine sometimes fails to start a 64-bit program at all (see
// tests/wine-launch.sh): start.exe shows its lines, the last of them
// "ShellExecuteEx failed: Internal error.", and ends with status 1. True
// when that is what happened: the program ended so, start.exe's last line
// is on the screen, and no record of the program's is.
bool start_failed(const screen& s, int wait_status)
{
    if (wait_status == -1 || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 1)
        return false;
    bool said = false;
    for (std::size_t i = 0; i < s.text.size(); i++) {
        said = said || s.text[i] == "ShellExecuteEx failed: Internal error.";
        if (s.reach[i] >= 4 && (s.text[i] == "ab" || s.text[i] == "abcd"))
            return false;
    }
    return said;
}

// Says that the program is started again, on standard error and in the
// file named by FIXREC_WINE_RETRY_LOG.
void note_retry(int start)
{
    std::string note = "wine_console_test: " + program +
                       ": Wine could not start it (ShellExecuteEx failed), starting again, " +
                       std::to_string(start) + " of 3\n";
    std::fputs(note.c_str(), stderr);
    if (const char* log = std::getenv("FIXREC_WINE_RETRY_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fputs(note.c_str(), f);
            std::fclose(f);
        }
    }
}

TEST(WineConsole, EachRecordShowsAsSoonAsItsLineIsEntered)
{
    for (int start = 1;; start++) {
        int master;
        pid_t pid = start_on_terminal(&master);
        ASSERT_GT(pid, 0);
        // The console host takes the terminal over (no line discipline of
        // its own) once it is up; lines typed before that would be the
        // terminal's.
        bool host_up = false;
        int st = 0;
        for (int tries = 0; waitpid(pid, &st, WNOHANG) == 0; tries++) {
            termios t{};
            ASSERT_EQ(tcgetattr(master, &t), 0);
            host_up = !(t.c_lflag & ICANON);
            if (host_up)
                break;
            ASSERT_LT(tries, 600) << "the console host did not start within 60 s";
            usleep(100000);
        }
        screen s;
        if (!host_up) {
            // The program ended first, and the wait above has reaped it.
            drain(master, &s);
            close(master);
            if (start < 3 && start_failed(s, st)) {
                note_retry(start + 1);
                continue;
            }
            FAIL() << "the program ended before the console host started, wait status " << st << "; seen:\n"
                   << s.raw;
        }
        struct line {
            const char* typed;
            const char* record;
        };
        std::size_t row = 0;
        bool retry = false;
        for (line l : {line{"ab\r", "ab"}, line{"abcdef\r", "abcd"}}) {
            SCOPED_TRACE(l.typed);
            std::size_t draws_before = s.draws();
            ASSERT_EQ(write(master, l.typed, std::strlen(l.typed)), static_cast<ssize_t>(std::strlen(l.typed)));
            // The echo of the line, then its record, while the input goes on.
            bool shown = read_until_row(master, &s, row + 1);
            if (row == 0 && start < 3 && !(shown && s.text[row + 1] == l.record)) {
                drain(master, &s);
                retry = start_failed(s, st = reap(pid));
                if (retry)
                    break;
            }
            ASSERT_TRUE(shown) << "no record within 30 s; seen:\n" << s.raw;
            EXPECT_EQ(s.text[row], std::string(l.typed, std::strlen(l.typed) - 1));
            EXPECT_EQ(s.text[row + 1], l.record);
            EXPECT_EQ(s.reach[row + 1], 4u) << "the record is 4 columns wide";
            // One draw for the echo, then at least one for each byte of the
            // record: it was written byte by byte, not as a block.
            EXPECT_GE(s.draws() - draws_before, 1u + 4u) << s.raw;
            row += 2;
        }
        if (retry) {
            close(master);
            note_retry(start + 1);
            continue;
        }
        EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended before its input did";
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        close(master);
        return;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: wine_console_test WINE PROGRAM.EXE\n");
        return 2;
    }
    wine = argv[1];
    program = argv[2];
    return RUN_ALL_TESTS();
}

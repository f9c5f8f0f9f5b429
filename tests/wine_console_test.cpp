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

TEST(WineConsole, EachRecordShowsAsSoonAsItsLineIsEntered)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave_name = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        execl(wine.c_str(), wine.c_str(), program.c_str(), "4", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The console host takes the terminal over (no line discipline of its
    // own) once it is up; lines typed before that would be the terminal's.
    for (int tries = 0;; tries++) {
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        if (!(t.c_lflag & ICANON))
            break;
        ASSERT_LT(tries, 600) << "the console host did not start within 60 s";
        usleep(100000);
    }
    screen s;
    struct line {
        const char* typed;
        const char* record;
    };
    std::size_t row = 0;
    for (line l : {line{"ab\r", "ab"}, line{"abcdef\r", "abcd"}}) {
        SCOPED_TRACE(l.typed);
        std::size_t draws_before = s.draws();
        ASSERT_EQ(write(master, l.typed, std::strlen(l.typed)), static_cast<ssize_t>(std::strlen(l.typed)));
        // The echo of the line, then its record, while the input goes on.
        ASSERT_TRUE(read_until_row(master, &s, row + 1)) << "no record within 30 s; seen:\n" << s.raw;
        EXPECT_EQ(s.text[row], std::string(l.typed, std::strlen(l.typed) - 1));
        EXPECT_EQ(s.text[row + 1], l.record);
        EXPECT_EQ(s.reach[row + 1], 4u) << "the record is 4 columns wide";
        // One draw for the echo, then at least one for each byte of the
        // record: it was written byte by byte, not as a block.
        EXPECT_GE(s.draws() - draws_before, 1u + 4u) << s.raw;
        row += 2;
    }
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended before its input did";
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    close(master);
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

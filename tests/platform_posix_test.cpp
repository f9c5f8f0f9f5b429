// The POSIX seam: which handles count as a console, the system's reasons,
// and calls cut short by a signal.
#include "child.h"
#include "filter.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The wait status of a child that must end within 30 s; one that does not
// has hung, and is ended.
int finished(pid_t pid)
{
    bool hung;
    int st = wait_within(pid, child_limit_seconds, &hung);
    EXPECT_FALSE(hung) << "still running after " << child_limit_seconds << " s: ended";
    return st;
}

// Whether standard input counts as a console when it is the given file.
bool console_when_input_is(const char* path)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path, O_RDWR | O_NOCTTY);
        if (fd < 0)
            _exit(3);
        dup2(fd, 0);
        _exit(plat_is_console(plat_stdin) ? 1 : 0);
    }
    int st = finished(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 3) << path;
    return WEXITSTATUS(st) == 1;
}

TEST(PosixPlatform, OnlyATerminalIsAConsole)
{
    EXPECT_FALSE(console_when_input_is("/dev/null"));
    EXPECT_FALSE(console_when_input_is("/dev/zero"));
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    EXPECT_TRUE(console_when_input_is(ptsname(master)));
    close(master);
}

TEST(PosixPlatform, FailureGivesTheSystemsReason)
{
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Reading a write-only end fails with EBADF.
        dup2(pipes[1], 0);
        unsigned char b;
        bool ok = plat_read(plat_stdin, &b, 1) == plat_failed &&
                  std::strcmp(plat_reason(), std::strerror(EBADF)) == 0;
        _exit(ok ? 0 : 1);
    }
    int st = finished(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    close(pipes[0]);
    close(pipes[1]);
}

// Signals that interrupt: SIGALRM every millisecond, caught by a handler
// installed without SA_RESTART, so that a read or write blocked for longer
// than that fails with EINTR instead of being restarted by the system.
void on_tick(int) {}

void tick_every_ms()
{
    struct sigaction sa = {};
    sa.sa_handler = on_tick;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, nullptr);
    itimerval every = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

void pause_ms(long ms)
{
    timespec t = {0, ms * 1000000};
    nanosleep(&t, nullptr);
}

// The exit status of a child that ran body with the ticks on.
template <class Body>
int in_child_with_ticks(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        tick_every_ms();
        _exit(body());
    }
    int st = finished(pid);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(PosixPlatform, InterruptedReadSaysInterrupted)
{
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    // An empty pipe whose writer stays open: the read waits until a tick
    // cuts it short.
    int status = in_child_with_ticks([&] {
        dup2(pipes[0], 0);
        unsigned char buf[512];
        return plat_read(plat_stdin, buf, sizeof buf) == plat_interrupted ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    close(pipes[0]);
    close(pipes[1]);
}

TEST(PosixPlatform, InterruptedWriteSaysInterrupted)
{
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    // Filled to the last byte, the pipe makes the next write wait until a
    // tick cuts it short, before any byte has moved.
    fcntl(pipes[1], F_SETFL, O_NONBLOCK);
    char fill[4096] = {};
    while (write(pipes[1], fill, sizeof fill) > 0) {
    }
    while (write(pipes[1], fill, 1) > 0) {
    }
    fcntl(pipes[1], F_SETFL, 0);
    int status = in_child_with_ticks([&] {
        dup2(pipes[1], 1);
        unsigned char buf[512] = {};
        return plat_write(plat_stdout, buf, sizeof buf) == plat_interrupted ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    close(pipes[0]);
    close(pipes[1]);
}

// A pipe that is not ready, left non-blocking: the call waits in poll(),
// and a poll() that fails makes the call fail with its reason, once, not
// a loop of waits. With no descriptors allowed, poll() fails with EINVAL.
// The child is ended after 5 s if it loops instead.
TEST(PosixPlatform, FailedWaitIsAFailureOfTheCall)
{
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read of an empty pipe" : "write to a full pipe");
        int pipes[2];
        ASSERT_EQ(pipe(pipes), 0);
        ASSERT_EQ(fcntl(pipes[0], F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(fcntl(pipes[1], F_SETFL, O_NONBLOCK), 0);
        char fill[4096] = {};
        while (write(pipes[1], fill, sizeof fill) > 0) {
        }
        while (write(pipes[1], fill, 1) > 0) {
        }
        if (reading)
            while (read(pipes[0], fill, sizeof fill) > 0) {
            }
        pid_t pid = fork();
        if (pid == 0) {
            alarm(5);
            dup2(pipes[0], 0);
            dup2(pipes[1], 1);
            rlimit none = {0, 0};
            setrlimit(RLIMIT_NOFILE, &none);
            unsigned char buf[512] = {};
            long r = reading ? plat_read(plat_stdin, buf, sizeof buf) : plat_write(plat_stdout, buf, sizeof buf);
            _exit(r == plat_failed && std::strcmp(plat_reason(), std::strerror(EINVAL)) == 0 ? 0 : 1);
        }
        int st = finished(pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << (WIFSIGNALED(st) ? "still waiting after 5 s" : "not the failure of poll()");
        close(pipes[0]);
        close(pipes[1]);
    }
}

// The whole program on the real seam, its reads waiting on a writer that
// pauses and its writes on a reader that pauses, with ticks all the while:
// every record comes out, in order, and the run ends with status 0.
TEST(PosixPlatform, InterruptedRunIsWhole)
{
    std::string input, expected;
    for (int i = 0; i < 300; i++) {
        std::string line = std::to_string(i);
        input += line + "\n";
        expected += line + std::string(1000 - line.size(), ' ') + "\r\n";
    }
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        tick_every_ms();
        char name[] = "fixrec", width[] = "1000";
        char* argv[] = {name, width, nullptr};
        _exit(fixrec_run(2, argv));
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Four pieces of input with a pause before each: the program waits in
    // a read meanwhile. Its 300 KB of records fill the output pipe long
    // before the input is all written. A program that has failed is gone
    // as a reader: that shows below, not as SIGPIPE here.
    auto* was = signal(SIGPIPE, SIG_IGN);
    std::size_t piece = input.size() / 4 + 1;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        pause_ms(20);
        std::size_t n = std::min(piece, input.size() - at);
        if (write(in_pipe[1], input.data() + at, n) != static_cast<ssize_t>(n))
            break;
    }
    close(in_pipe[1]);
    signal(SIGPIPE, was);
    // Pauses before the first reads of the output: the program waits in a
    // write meanwhile.
    std::string got;
    char buf[65536];
    for (int i = 0;; i++) {
        if (i < 4)
            pause_ms(20);
        pollfd ready = {out_pipe[0], POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0)
            break;
        ssize_t r = read(out_pipe[0], buf, sizeof buf);
        if (r <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    close(out_pipe[0]);
    int st = finished(pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

}  // namespace

// The POSIX seam: which handles count as a console, and the system's reasons.
#include "platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    int st = 0;
    waitpid(pid, &st, 0);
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
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    close(pipes[0]);
    close(pipes[1]);
}

}  // namespace

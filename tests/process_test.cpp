// What only a real process shows: unread input, real failures, pipe
// blocks, signals, memory limits and a terminal.
//
//   process_test PROGRAM
#include "child.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string program;
bool sanitized;  // the program carries a sanitizer: no memory limits

// Starts fixrec with the given descriptors as its standard handles and,
// when data_limit is set, that much room for data.
pid_t spawn(std::vector<std::string> args, int in, int out, int err, rlim_t data_limit = 0)
{
    args.insert(args.begin(), program);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 64; fd++)
            close(fd);
        signal(SIGPIPE, SIG_DFL);
        if (data_limit) {
            rlimit lim{data_limit, data_limit};
            setrlimit(RLIMIT_DATA, &lim);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// fixrec reading the descriptor in (which it takes over), with its output
// and errors on pipes for the test to read.
struct piped {
    pid_t pid;
    int out;
    int err;
};

piped spawn_piped(const std::vector<std::string>& args, int in, rlim_t data_limit = 0)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        std::abort();
    pid_t pid = spawn(args, in, out[1], err[1], data_limit);
    close(in);
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

// A child still running after the limit has hung: the test fails, and the
// child is ended.
int wait_status(pid_t pid)
{
    bool hung;
    int st = wait_within(pid, child_limit_seconds, &hung);
    EXPECT_FALSE(hung) << "still running after " << child_limit_seconds << " s: ended";
    return st;
}

// Whether fd has something to read within ms milliseconds.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// Reads exactly n bytes, or what came before the end or a 10 s silence.
std::string read_bytes(int fd, std::size_t n)
{
    std::string s;
    char buf[4096];
    while (s.size() < n && readable(fd, 10000)) {
        ssize_t r = read(fd, buf, std::min(sizeof buf, n - s.size()));
        if (r <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(r));
    }
    return s;
}

TEST(Process, MissingArgumentLeavesStandardInputUnread)
{
    // The shell gives both programs the same open file: cat must see all of it.
    std::string text = repeat("line of the file\r\n", 2000);
    temp_file input(text);
    child_result r = run_child(
        {"/bin/sh", "-c", "exec < \"$1\"; \"$0\"; echo \"status $?\"; cat", program, input.path}, "");
    EXPECT_EQ(r.out, "status 1\n" + text);
    EXPECT_EQ(r.err, "");
}

TEST(Process, DirectoryAsInputIsAReadError)
{
    int dir = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    piped p = spawn_piped({"4"}, dir);
    EXPECT_EQ(read_bytes(p.out, 100), "");
    EXPECT_EQ(read_bytes(p.err, 1000), "fixrec: cannot read standard input: " +
                                           std::string(std::strerror(EISDIR)) + "\n");
    int st = wait_status(p.pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    close(p.out);
    close(p.err);
}

TEST(Process, FullDeviceIsAWriteErrorThatStopsTheRun)
{
    // Endless input: the run ends only because it stops at the failure.
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    pid_t pid = spawn({"4"}, in[0], full, err[1]);
    close(in[0]);
    close(full);
    close(err[1]);
    pid_t feeder = fork();
    if (feeder == 0) {
        signal(SIGPIPE, SIG_DFL);
        std::string lines = repeat("abcdef\n", 1000);
        for (;;)
            if (write(in[1], lines.data(), lines.size()) < 0)
                _exit(0);
    }
    close(in[1]);
    EXPECT_EQ(read_bytes(err[0], 1000), "fixrec: cannot write standard output: " +
                                            std::string(std::strerror(ENOSPC)) + "\n");
    int st = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    kill(feeder, SIGKILL);
    wait_status(feeder);
    close(err[0]);
}

TEST(Process, ClosedPipeEndsTheRunQuietly)
{
    temp_file input(repeat("abcdef\n", 100000));
    piped p = spawn_piped({"4"}, open(input.path.c_str(), O_RDONLY));
    EXPECT_EQ(read_bytes(p.out, 10), "abcd\r\nabcd");
    close(p.out);
    int st = wait_status(p.pid);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE) << st;
    EXPECT_EQ(read_bytes(p.err, 1000), "");
    close(p.err);
}

TEST(Process, PipeReaderSeesWhole512ByteBlocks)
{
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    int null = open("/dev/null", O_WRONLY);
    pid_t pid = spawn({"3"}, in[0], out[1], null);
    close(in[0]);
    close(out[1]);
    close(null);
    // 128 records of "ab " and LF fill the block exactly: it stays.
    std::string lines = repeat("ab\n", 128);
    ASSERT_EQ(write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_FALSE(readable(out[0], 300));
    // The next byte finds it full: the block leaves, LFs as CR LF.
    ASSERT_EQ(write(in[1], "cd\n", 3), 3);
    EXPECT_EQ(read_bytes(out[0], 640), repeat("ab \r\n", 128));
    EXPECT_FALSE(readable(out[0], 300));
    close(in[1]);
    EXPECT_EQ(read_bytes(out[0], 1000), "cd \r\n");
    int st = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    close(out[0]);
}

std::string file_bytes(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    std::string s = read_bytes(fd, 1 << 30);
    close(fd);
    return s;
}

// Standard handles that the caller left non-blocking: a pipe whose writer
// pauses between its halves, and a pipe whose reader is slow. The run waits
// for each, as it would on blocking ones, and its output is whole.
TEST(Process, NonBlockingPipesAreWaitedFor)
{
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    for (int fd : {in[0], out[1]})
        ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    pid_t pid = spawn({"8"}, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // 200,000 records of 10 bytes: far more than a pipe holds.
    std::string text = repeat("line\r\n", 200000);
    pid_t writer = fork();
    if (writer == 0) {
        std::size_t half = text.size() / 2;
        bool ok = write(in[1], text.data(), 4000) == 4000;
        usleep(300000);
        for (std::size_t at = 4000; ok && at < text.size();) {
            ssize_t w = write(in[1], text.data() + at, std::min(half, text.size() - at));
            ok = w > 0;
            at += ok ? static_cast<std::size_t>(w) : 0;
        }
        _exit(ok ? 0 : 1);
    }
    close(in[1]);
    // A slow reader: a pause, then small reads.
    EXPECT_TRUE(readable(out[0], 10000));
    usleep(300000);
    std::string got;
    char buf[997];
    while (readable(out[0], 10000)) {
        ssize_t r = read(out[0], buf, sizeof buf);
        if (r <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    EXPECT_TRUE(got == repeat("line    \r\n", 200000)) << got.size() << " bytes";
    EXPECT_EQ(read_bytes(err[0], 1000), "");
    int st = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    st = wait_status(writer);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    close(out[0]);
    close(err[0]);
}

// Standard input and output the same file, as `fixrec 80 < f >> f` gives
// them: every record would be read again. fixrec refuses, and the file is
// left as it was. With `> f` the shell has emptied the file first: then
// the input is at its end already, and the run is an empty one.
TEST(Process, InputFileThatIsTheOutputFileIsRefused)
{
    struct Redirection {
        const char* shell;
        int out_flags;
        bool refused;
    };
    for (Redirection r : {Redirection{">>", O_WRONLY | O_APPEND, true}, Redirection{"1<>", O_RDWR, true},
                          Redirection{">", O_WRONLY | O_TRUNC, false}}) {
        SCOPED_TRACE(r.shell);
        temp_file f("ab\ncd\n");
        int in = open(f.path.c_str(), O_RDONLY);
        int out = open(f.path.c_str(), r.out_flags);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = spawn({"4"}, in, out, err[1]);
        close(in);
        close(out);
        close(err[1]);
        int st = wait_status(pid);
        if (r.refused) {
            EXPECT_EQ(read_bytes(err[0], 1000), "fixrec: input file is output file\n");
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
            EXPECT_EQ(file_bytes(f.path), "ab\ncd\n");
        } else {
            EXPECT_EQ(read_bytes(err[0], 1000), "");
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
            EXPECT_EQ(file_bytes(f.path), "");
        }
        close(err[0]);
    }
    // The same file, but read to its end already: nothing is read again.
    temp_file f("ab\n");
    int in = open(f.path.c_str(), O_RDONLY);
    ASSERT_EQ(lseek(in, 0, SEEK_END), 3);
    int out = open(f.path.c_str(), O_WRONLY | O_APPEND);
    int null = open("/dev/null", O_WRONLY);
    pid_t pid = spawn({"4"}, in, out, null);
    close(in);
    close(out);
    close(null);
    int st = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(file_bytes(f.path), "ab\n");
}

// The padding of a huge width is written, never stored; the line buffer
// grows only as far as a line needs.
TEST(Process, WideRecordsNeedNoMemoryForTheirPadding)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
    temp_file input("ab\n" + std::string(1000000, 'x') + "\n");
    int in = open(input.path.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = spawn({"100000000"}, in, null, err[1], 32 << 20);
    close(in);
    close(null);
    close(err[1]);
    EXPECT_EQ(read_bytes(err[0], 1000), "");
    int st = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    close(err[0]);
}

TEST(Process, LineTooLongForMemoryIsReported)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
    temp_file input("ab\n" + std::string(64 << 20, 'x') + "\n");
    piped p = spawn_piped({"100000000"}, open(input.path.c_str(), O_RDONLY), 32 << 20);
    // The record completed before the failure is there in full.
    std::string record = "ab" + std::string(100000000 - 2, ' ') + "\r\n";
    std::string got = read_bytes(p.out, record.size() + 1);
    EXPECT_TRUE(got == record) << got.size() << " bytes";
    EXPECT_EQ(read_bytes(p.err, 1000), "fixrec: out of memory\n");
    int st = wait_status(p.pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    close(p.out);
    close(p.err);
}

// Counts the bytes that arrive on fd until its end or a 10 s silence,
// moving them on to /dev/null without copying: the widest records are
// 2 GiB each.
long long count_to_end(int fd)
{
    int null = open("/dev/null", O_WRONLY);
    long long n = 0;
    ssize_t r;
    while (readable(fd, 10000) && (r = splice(fd, nullptr, null, nullptr, 1 << 20, 0)) > 0)
        n += r;
    close(null);
    return n;
}

// The widest widths run to the end, record after record: no count on the
// way to a block may overflow. A width of more than ten digits is the
// widest of all.
TEST(Process, WidestRecordsAreWrittenWhole)
{
    // Unoptimized and checked, 13 GB of records take minutes.
    if (sanitized)
        GTEST_SKIP() << "the widest records take minutes in a sanitizer build";
    struct Widest {
        const char* arg;
        long long width;
    };
    for (Widest c : {Widest{"99999999999", 2147483647}, Widest{"2147483347", 2147483347}}) {
        SCOPED_TRACE(c.arg);
        temp_file input("ab\n\n" + std::string(600, 'x') + "\n");
        piped p = spawn_piped({c.arg}, open(input.path.c_str(), O_RDONLY));
        fcntl(p.out, F_SETPIPE_SZ, 1 << 20);
        EXPECT_EQ(count_to_end(p.out), 3 * (c.width + 2));
        EXPECT_EQ(read_bytes(p.err, 1000), "");
        int st = wait_status(p.pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        close(p.out);
        close(p.err);
    }
}

// A terminal on both sides: no echo and no output processing, so that
// what is read back is exactly what the program wrote.
struct EndOfInput {
    const char* why;
    const char* keys;
};

TEST(Process, TerminalShowsEachRecordAsItsLineIsEntered)
{
    // The last way a terminal left non-blocking, as a crashed program can
    // leave one: fixrec waits for each line all the same.
    for (EndOfInput end : {EndOfInput{"end-of-file key", "\x04"},
                           EndOfInput{"Ctrl-Z typed literally", "\x16\x1a\n"},
                           EndOfInput{"end-of-file key, terminal left non-blocking", "\x04"}}) {
        SCOPED_TRACE(end.why);
        bool non_blocking = std::strstr(end.why, "non-blocking") != nullptr;
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        if (non_blocking) {
            ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);
        }
        pid_t pid = spawn({"4"}, slave, slave, slave);
        ASSERT_EQ(write(master, "ab\n", 3), 3);
        EXPECT_EQ(read_bytes(master, 6), "ab  \r\n");
        ASSERT_EQ(write(master, "abcdef\n", 7), 7);
        EXPECT_EQ(read_bytes(master, 6), "abcd\r\n");
        ASSERT_EQ(write(master, end.keys, std::strlen(end.keys)),
                  static_cast<ssize_t>(std::strlen(end.keys)));
        int st = wait_status(pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(std::memcmp(&t, &after, sizeof t), 0) << "terminal settings changed";
        close(slave);
        close(master);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    sanitized = argc == 3 && std::string(argv[2]) == "--sanitized";
    if (argc != 2 && !sanitized) {
        std::fprintf(stderr, "usage: process_test PROGRAM [--sanitized]\n");
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}

/*
 * Runs a program with its standard streams on temporary files rather than pipes, so the parent can
 * poll for its end without having to drain output that would otherwise block the child. run_child
 * prepares the files, forks, leaves waiting and killing to wait_within, and reads the output back
 * only after that returns. The other helpers split command lines, format bytes and keep a named
 * input file.
 */
#include "child.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// A new file from the template name (its XXXXXX filled in), holding the
// given bytes; returns its descriptor.
static int new_file(char* name, const std::string& contents)
{
    int fd = mkstemp(name);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(3);
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from the first byte not yet
    // written.
    while (done < contents.size()) {
        ssize_t r = write(fd, contents.data() + done, contents.size() - done);
        if (r <= 0) {
            std::perror("write");
            std::exit(3);
        }
        done += static_cast<std::size_t>(r);
    }
    return fd;
}

// A file with no name, read from its start.
static int unnamed_file(const std::string& contents)
{
    char name[] = "/tmp/fixrec-test-XXXXXX";
    int fd = new_file(name, contents);
    // The open descriptor keeps the file alive without its name, so it vanishes once parent and
    // child have both closed it.
    unlink(name);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

static std::string slurp(int fd)
{
    std::string s;
    // The child's writes moved the offset, which its duplicated descriptor shares with this one.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t r;
    while ((r = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(r));
    close(fd);
    return s;
}

// In steps that grow from a millisecond, so that a quick child is not
// kept waiting for.
int wait_within(pid_t pid, int seconds, bool* hung)
{
    int st = 0;
    long waited_us = 0, step_us = 1000;
    *hung = false;
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (waited_us >= seconds * 1000000L) {
            *hung = true;
            kill(-pid, SIGKILL);
            // Reaches a child that leads no group, which the kill above misses.
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        usleep(static_cast<useconds_t>(step_us));
        waited_us += step_us;
        // Sleeps double from 1 ms to 64 ms and stay there, as 32 ms is the last step below the 50
        // ms bound.
        step_us = step_us < 50000 ? step_us * 2 : step_us;
    }
    return st;
}

child_result run_child(const std::vector<std::string>& argv, const std::string& input)
{
    int in = unnamed_file(input), out = unnamed_file(""), err = unnamed_file("");
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that what a launcher starts ends with it.
        setpgid(0, 0);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The program must meet the default disposition, whatever ours is.
        signal(SIGPIPE, SIG_DFL);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the parent, and the caller sees status 127.
        _exit(127);
    }
    close(in);
    child_result r;
    int st = wait_within(pid, child_limit_seconds, &r.hung);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

std::string hex_dump(const std::string& bytes)
{
    std::string s;
    char cell[24];
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        std::snprintf(cell, sizeof cell, "%06zx", row);
        s += cell;
        std::string text;
        for (std::size_t i = row; i < row + 16; i++) {
            if (i < bytes.size()) {
                unsigned char c = static_cast<unsigned char>(bytes[i]);
                std::snprintf(cell, sizeof cell, " %02x", c);
                text += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
            } else {
                // Blank cells keep the text column aligned in a short last row: three bytes are
                // followed by thirteen blanks.
                std::snprintf(cell, sizeof cell, "   ");
            }
            s += cell;
        }
        s += "  |" + text + "|\n";
    }
    return s.empty() ? "(empty)\n" : s;
}

temp_file::temp_file(const std::string& bytes)
{
    char name[] = "/tmp/fixrec-in-XXXXXX";
    close(new_file(name, bytes));
    path = name;
}

temp_file::~temp_file()
{
    unlink(path.c_str());
}

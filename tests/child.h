// Runs a program as a child process, as a shell redirection would: input
// from a file holding the given bytes, output and errors into files.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct child_result {
    int status;     // the exit status, or -1 when a signal ended it
    int signal;     // that signal, or 0
    bool hung;      // still running after the time limit: it was ended
    std::string out;
    std::string err;
};

// A child still running after this long has hung: it is ended, with
// whatever it started.
constexpr int child_limit_seconds = 30;

child_result run_child(const std::vector<std::string>& argv, const std::string& input);

// Waits for a child for at most the given time, then ends it (and the
// group it leads, if any) and sets *hung. Returns its wait status.
int wait_within(pid_t pid, int seconds, bool* hung);

// Splits a command line at spaces, as a launcher such as "valgrind -q" is given.
std::vector<std::string> split_words(const std::string& line);

// Offsets, hex bytes and printable text, sixteen bytes a line.
std::string hex_dump(const std::string& bytes);

// A file holding the given bytes, removed however the test that made it
// ends.
struct temp_file {
    std::string path;
    explicit temp_file(const std::string& bytes);
    ~temp_file();
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;
};

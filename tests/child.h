// Runs a program as a child process, as a shell redirection would: input
// from a file holding the given bytes, output and errors into files.
#pragma once

#include <string>
#include <vector>

struct child_result {
    int status;     // the exit status, or -1 when a signal ended it
    int signal;     // that signal, or 0
    std::string out;
    std::string err;
};

child_result run_child(const std::vector<std::string>& argv, const std::string& input);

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

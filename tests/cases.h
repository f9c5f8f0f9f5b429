// The end-to-end case table: a case is a name, the arguments, the input
// bytes, the output bytes and the exit status it must give.
//
//   [name]
//   args "4" "more"        no args: no argument at all
//   in "ab\r\n" "x"*3      pieces join; "s"*N repeats; a second in line appends
//   out "ab  \r\n"          required: out "" for no output
//   err "why\n"             standard error; nothing when left out
//   status 0               0 when left out
//
// Escapes in quotes: \n \r \t \0 \\ \" \xHH. Lines starting with # are comments.
#pragma once

#include <string>
#include <vector>

struct table_case {
    std::string name;
    int line;
    std::vector<std::string> args;
    std::string in;
    std::string out;
    std::string err;
    int status;
};

// Reads a table. False when any line is malformed or a case has no out
// line; *error then has one "FILE:LINE: what is wrong" line for each.
bool read_cases(const std::string& path, std::vector<table_case>* cases, std::string* error);

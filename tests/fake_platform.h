// A platform for in-process tests: standard input from a string, handed out
// in chosen chunks; standard output and error captured; interruptions,
// short writes and failures where a test asks for them. A run that goes on
// reading once its reads have found the end many times is stopped, with a
// message, rather than left to hang.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fake {

extern std::string input;
extern std::vector<std::size_t> read_chunks;  // most bytes read k returns: cycled; none: as asked
extern long read_fails_at;       // index of the read call that fails; -1: none
extern long write_fails_at;      // index of the output write call that fails; -1: none
extern bool console;             // standard output is a console
extern bool stdin_console;       // standard input is a console
extern std::size_t write_chunk;  // most bytes one write accepts; 0: all
extern long write_fails_after;   // output bytes accepted before writes fail; -1: never
extern bool interrupt;           // every call is interrupted once before it works
extern bool stdout_closed;       // writes to standard output fail at once
extern bool reader_gone;         // a failing write finds the reader gone rather than an error
extern bool stdin_closed;        // reads of standard input fail at once
extern bool input_is_output;     // standard input and output are one file, not read to its end

// What happened.
extern long faults_hit;                      // injected failures that a call really returned
extern std::size_t input_pos;                // bytes of input consumed
extern long ends_found;                      // reads that found the input at its end
extern std::vector<std::size_t> read_asks;   // the size of every read request
extern bool record_writes;                    // keep out_writes (true after reset)
extern std::vector<std::string> out_writes;  // the bytes of every accepted write
extern std::string out;
extern std::string err;
// Every call in order: 'r' a read, 'w' a write to standard output, 'e' one
// to standard error, whatever each returned.
extern std::string calls;

extern const char reason[];  // the text plat_reason() gives

void reset();

// One whole run of the program, as main() makes it: fixrec_run().
int run(const std::vector<std::string>& args);

}  // namespace fake

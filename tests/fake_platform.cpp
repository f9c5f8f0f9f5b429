/*
 * Stands in for the platform layer by serving the plat_ calls from the variables in namespace
 * fake. A test calls reset, sets the input and the faults it wants, calls run, then looks at what
 * the calls recorded. The state outlives a run, so a second run without reset goes on from the
 * same input position and counters.
 */
#include "fake_platform.h"

#include "filter.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fake {

std::string input;
std::vector<std::size_t> read_chunks;
long read_fails_at;
long write_fails_at;
bool console;
bool stdin_console;
std::size_t write_chunk;
long write_fails_after;
bool interrupt;
bool stdout_closed;
bool reader_gone;
bool stdin_closed;
bool input_is_output;
long faults_hit;
std::size_t input_pos;
long ends_found;
std::vector<std::size_t> read_asks;
std::string calls;
bool record_writes;
std::vector<std::string> out_writes;
std::string out;
std::string err;
const char reason[] = "fake failure";

static bool interrupted_last;
static long write_calls;

// A run that asks for a read after this many found the end reads on for
// ever: it is stopped at once rather than left to hang. A correct one reads
// the end once, or once each time it reads standard input afresh.
constexpr long ends_found_max = 100;

void reset()
{
    input.clear();
    read_chunks.clear();
    // Minus one matches no call index. Zero, the value before the first reset, would fail the very
    // first read.
    read_fails_at = -1;
    write_fails_at = -1;
    write_calls = 0;
    console = stdin_console = false;
    write_chunk = 0;
    write_fails_after = -1;
    interrupt = false;
    stdout_closed = stdin_closed = reader_gone = input_is_output = false;
    faults_hit = 0;
    input_pos = 0;
    ends_found = 0;
    read_asks.clear();
    calls.clear();
    record_writes = true;
    out_writes.clear();
    out.clear();
    err.clear();
    interrupted_last = false;
}

// Every call is interrupted once, then goes through, when asked for.
static bool interrupt_now()
{
    if (!interrupt)
        return false;
    // Reads and writes share this one flag, so the call after an interrupted one goes through,
    // whichever kind it is.
    interrupted_last = !interrupted_last;
    return interrupted_last;
}

int run(const std::vector<std::string>& args)
{
    // The program takes writable argument strings, so it gets pointers into these copies, which
    // live until it returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return fixrec_run(static_cast<int>(copies.size()), argv.data());
}

}  // namespace fake

using namespace fake;

const char plat_eol[] = "\n";

long plat_read(plat_handle, unsigned char* buf, std::size_t n)
{
    // An interrupted call returns before anything is recorded, so it uses up no index and does not
    // appear in calls.
    if (interrupt_now())
        return plat_interrupted;
    if (ends_found >= ends_found_max) {
        std::fprintf(stderr, "fake platform: a read asked for after %ld reads found the end of the input (%zu bytes)\n",
                     ends_found, input.size());
        std::abort();
    }
    read_asks.push_back(n);
    calls += 'r';
    // The request was recorded just above, so the size less one is this call's index, counted from
    // 0.
    if (stdin_closed || static_cast<long>(read_asks.size()) - 1 == read_fails_at) {
        faults_hit++;
        return plat_failed;
    }
    std::size_t k = std::min(n, input.size() - input_pos);
    // With chunks 3 and 1, successive reads return at most 3, 1, 3, 1 bytes. A chunk of 0 reads as
    // the end of the input.
    if (!read_chunks.empty())
        k = std::min(k, read_chunks[(read_asks.size() - 1) % read_chunks.size()]);
    std::copy_n(input.data() + input_pos, k, buf);
    input_pos += k;
    if (k == 0)
        ends_found++;
    return static_cast<long>(k);
}

long plat_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    if (interrupt_now())
        return plat_interrupted;
    const char* p = reinterpret_cast<const char*>(buf);
    calls += h == plat_stderr ? 'e' : 'w';
    if (h == plat_stderr) {
        err.append(p, n);
        return static_cast<long>(n);
    }
    if (write_chunk)
        n = std::min(n, write_chunk);
    // With a limit of 10 and 8 bytes already out, a write of 5 accepts 2 and the next is cut to 0,
    // which fails below. The limit must not be set below what is already out, or the subtraction
    // wraps.
    if (write_fails_after >= 0)
        n = std::min(n, static_cast<std::size_t>(write_fails_after) - out.size());
    // The order matters: write_calls advances only for writes that get past the first two tests,
    // so those alone count towards write_fails_at.
    if (stdout_closed || n == 0 || write_calls++ == write_fails_at) {
        faults_hit++;
        return reader_gone ? plat_gone : plat_failed;
    }
    if (record_writes)
        out_writes.emplace_back(p, n);
    out.append(p, n);
    return static_cast<long>(n);
}

bool plat_is_console(plat_handle h)
{
    return (h == plat_stdout && console) || (h == plat_stdin && stdin_console);
}

bool plat_input_is_output()
{
    return input_is_output;
}

const char* plat_reason()
{
    return reason;
}

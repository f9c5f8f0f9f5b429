#include "check_convert.h"

#include "filter.h"

#include <cassert>
#include <cstring>

// The core reads and writes in its own blocks of 512 bytes, as fixrec
// does. The file is read in large reads, each handed over a block at a
// time, and the records gathered into large writes.
constexpr std::size_t source_read = 65536;
constexpr std::size_t records_write = 262144;

struct convert_state {
    long (*source)(unsigned char* buf, std::size_t n);
    bool (*wanted)();
    files_handle (*create)();
    void (*drop)();
    files_handle out;     // files_none until made
    std::size_t at, len;  // of source_buf, handed over up to at
    std::size_t held;     // bytes of records_buf not yet written
    std::int64_t total;   // bytes of records the core has written
    const char* failure;  // reason, once a read or write has failed
    char reason[256];     // the system's reason for it
    char said[512];       // what the core told of a failure of its own, "fixrec: " and line end gone
};
static convert_state conv;
static unsigned char source_buf[source_read];
static unsigned char records_buf[records_write];

static long convert_read(plat_handle h, unsigned char* buf, std::size_t n);
static long convert_write(plat_handle h, const unsigned char* buf, std::size_t n);
static bool convert_is_console(plat_handle h);
static bool convert_input_is_output();
static const char* convert_reason();
// The seam as the core sees it in fixrec-check.
static const seam_calls convert_calls = {convert_read, convert_write, convert_is_console, convert_input_is_output,
                                         convert_reason};

static void failed()
{
    std::strncpy(conv.reason, files_reason(), sizeof conv.reason - 1);
    conv.failure = conv.reason;
}

static bool put(const unsigned char* p, std::size_t n)
{
    if (conv.out == files_none && (conv.out = conv.create()) == files_none) {
        failed();
        return false;
    }
    if (!files_write_file(conv.out, p, n)) {
        failed();
        return false;
    }
    return true;
}

convert_result convert_records(const char* width_arg, long (*source)(unsigned char* buf, std::size_t n),
                               bool (*wanted)(), files_handle (*create)(), void (*drop)(), const char** why)
{
    conv = {};
    conv.source = source;
    conv.wanted = wanted;
    conv.create = create;
    conv.drop = drop;
    conv.out = files_none;
    char program[] = "fixrec";
    char* argv[] = {program, const_cast<char*>(width_arg), nullptr};
    int status = fixrec_run_with(convert_calls, 2, argv);
    if (status == 0 && wanted())
        return convert_result::made;
    convert_keep(false, why);
    return status != 0 && wanted() ? convert_result::failed : convert_result::not_wanted;
}

convert_result convert_keep(bool keep, const char** why)
{
    bool whole = keep && put(records_buf, conv.held);
    if (conv.out != files_none && !files_close_written(conv.out) && whole) {
        failed();
        whole = false;
    }
    if (!whole && conv.out != files_none)
        conv.drop();
    conv.out = files_none;
    if (whole)
        return convert_result::made;
    *why = conv.failure ? conv.failure : conv.said[0] ? conv.said : "cannot make the records";
    return keep ? convert_result::failed : convert_result::not_wanted;
}

std::int64_t convert_bytes()
{
    return conv.total;
}

// The core reads standard input alone.
static long convert_read([[maybe_unused]] plat_handle h, unsigned char* buf, std::size_t n)
{
    assert(h == plat_stdin);
    if (!conv.wanted())
        return 0;
    if (conv.at == conv.len) {
        long r = conv.source(source_buf, sizeof source_buf);
        if (r < 0) {
            failed();
            return plat_failed;
        }
        conv.at = 0;
        conv.len = static_cast<std::size_t>(r);
        // What was read may have held the file back.
        if (r == 0 || !conv.wanted())
            return 0;
    }
    std::size_t k = n < conv.len - conv.at ? n : conv.len - conv.at;
    std::memcpy(buf, source_buf + conv.at, k);
    conv.at += k;
    return static_cast<long>(k);
}

static long convert_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    if (h == plat_stdout) {
        // Records no longer wanted need not reach the disk, at a width of
        // a gigabyte least of all: the core stops here.
        if ((conv.held + n > records_write || n > records_write) && !conv.wanted())
            return plat_failed;
        conv.total += static_cast<std::int64_t>(n);
        if (conv.held + n > records_write) {
            if (!put(records_buf, conv.held))
                return plat_failed;
            conv.held = 0;
        }
        if (n > records_write)
            return put(buf, n) ? static_cast<long>(n) : plat_failed;
        std::memcpy(records_buf + conv.held, buf, n);
        conv.held += n;
        return static_cast<long>(n);
    }
    // The core's own message, told by fixrec-check in its own words.
    std::size_t skip = std::strlen("fixrec: "), eol = std::strlen(plat_eol);
    if (n > skip + eol && std::memcmp(buf, "fixrec: ", skip) == 0) {
        std::size_t k = n - skip - eol < sizeof conv.said - 1 ? n - skip - eol : sizeof conv.said - 1;
        std::memcpy(conv.said, buf + skip, k);
        conv.said[k] = '\0';
    }
    return static_cast<long>(n);
}

// The records go to a file, never to a console.
static bool convert_is_console(plat_handle)
{
    return false;
}

// The file being converted is read through source alone, and its records
// are another file.
static bool convert_input_is_output()
{
    return false;
}

// A write refused once the records are no longer wanted has no reason of
// its own: what the core then tells is never shown.
static const char* convert_reason()
{
    return conv.failure ? conv.failure : plat_reason();
}

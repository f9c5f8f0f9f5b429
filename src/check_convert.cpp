#include "check_convert.h"

#include "filter.h"

#include <cstring>

// The reads that the core asks for are of its own block size; the file is
// read in large ones, each handed over a block at a time.
constexpr std::size_t source_read = 65536;

struct convert_state {
    bool on;
    long (*source)(unsigned char* buf, std::size_t n);
    files_handle out;
    std::size_t at, len;
    const char* failure;  // reason, once a read or write has failed
    char reason[256];     // the system's reason for it
    char said[512];       // what the core told of a failure of its own, "fixrec: " and line end gone
};
static convert_state conv;
static unsigned char source_buf[source_read];

static void failed()
{
    std::strncpy(conv.reason, files_reason(), sizeof conv.reason - 1);
    conv.failure = conv.reason;
}

int convert_records(const char* width_arg, long (*source)(unsigned char* buf, std::size_t n), files_handle out,
                    const char** why)
{
    conv = {};
    conv.on = true;
    conv.source = source;
    conv.out = out;
    char program[] = "fixrec";
    char* argv[] = {program, const_cast<char*>(width_arg), nullptr};
    int status = fixrec_run(2, argv);
    conv.on = false;
    *why = conv.failure ? conv.failure : conv.said[0] ? conv.said : "cannot make the records";
    return status;
}

long convert_read(plat_handle h, unsigned char* buf, std::size_t n)
{
    if (!conv.on || h != plat_stdin)
        return plat_read(h, buf, n);
    if (conv.at == conv.len) {
        long r = conv.source(source_buf, sizeof source_buf);
        if (r < 0) {
            failed();
            return plat_failed;
        }
        conv.at = 0;
        conv.len = static_cast<std::size_t>(r);
        if (r == 0)
            return 0;
    }
    std::size_t k = n < conv.len - conv.at ? n : conv.len - conv.at;
    std::memcpy(buf, source_buf + conv.at, k);
    conv.at += k;
    return static_cast<long>(k);
}

long convert_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    if (!conv.on)
        return plat_write(h, buf, n);
    if (h == plat_stdout) {
        if (files_write_file(conv.out, buf, n))
            return static_cast<long>(n);
        failed();
        return plat_failed;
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

bool convert_is_console(plat_handle h)
{
    return conv.on ? false : plat_is_console(h);
}

bool convert_input_is_output()
{
    return conv.on ? false : plat_input_is_output();
}

const char* convert_reason()
{
    return conv.on && conv.failure ? conv.failure : plat_reason();
}

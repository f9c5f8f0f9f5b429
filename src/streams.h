// Text-mode standard streams. Input: every CR removed, a Ctrl-Z ends the
// text for good, read in requests of 512 bytes. Output: every LF leaves as
// CR LF; to a console at once, byte by byte; elsewhere in blocks of 512
// bytes (counted before the CRs are added), the rest when closed.
// Both hand over runs of bytes rather than single ones; what reaches the
// handles is the same as byte by byte.
// A failure is reported on the error handle once, where it happens.
#pragma once

#include <cstdint>

constexpr int stream_block = 512;

// Sets both streams up afresh; looks at the output handle, reads nothing.
void streams_open();

// Flushes the output. Returns status, or 2 when the flush failed.
int streams_close(int status);

// The next run of text, all that one refill delivered: returns how many
// bytes stand at *p (they stay valid until the next call), or 0 at the end
// of the text or after a read error.
int in_next(const unsigned char** p);
// True once a read has failed.
bool in_failed();

// Writes one line: the n bytes at p (none of them an LF), pad spaces and
// the line end. False once writing out has failed.
bool out_line(const unsigned char* p, std::int32_t n, std::int32_t pad);

// One line on the error handle: "fixrec: what" or "fixrec: what: reason".
void say(const char* what, const char* reason);

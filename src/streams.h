// Text-mode standard streams. Input: every CR removed, a Ctrl-Z ends the
// text for good, read in requests of 512 bytes. Output: every LF leaves as
// CR LF; to a console at once, byte by byte; elsewhere in blocks of 512
// bytes (counted before the CRs are added), the rest when closed.
// A failure is reported on the error handle once, where it happens.
#pragma once

constexpr int stream_block = 512;

// Sets both streams up afresh; looks at the output handle, reads nothing.
void streams_open();

// Flushes the output. Returns status, or 2 when the flush failed.
int streams_close(int status);

// Next byte of the text, 0 to 255, or -1 at its end or after a read error.
int in_getc();
// True once a refill found no more text; a read error never sets it.
bool in_at_end();
// True once a read has failed.
bool in_failed();

// Appends one byte. Returns it, or -1 when writing out has failed.
int out_putc(int c);
// True once a write has failed.
bool out_failed();

// One line on the error handle: "fixrec: what" or "fixrec: what: reason".
void say(const char* what, const char* reason);

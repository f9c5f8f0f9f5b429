#pragma once

// The program's entry routine: turns every line of standard input into a
// record of exactly W bytes plus a line end, W being argument 1.
// Returns the exit status: 0 after the end of input, 1 without an
// argument, 2 after a failure (already reported).
int fixrec_main(int argc, char** argv);

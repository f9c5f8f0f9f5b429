#pragma once

#include "seam.h"

// The whole run: opens the streams, turns every line of standard input
// into a record of exactly W bytes plus a line end, W being argument 1,
// and closes them. Returns the exit status: 0 after the end of input, 1
// without an argument, 2 after a failure (already reported).
int fixrec_run(int argc, char** argv);

// The same run on other calls than the platform's (seam.h), fixrec-check's
// for the records it makes (check_convert.cpp).
int fixrec_run_with(const seam_calls& calls, int argc, char** argv);

#pragma once

// fixrec-check's whole run: checks each file that the arguments name, or
// that a list names, or standard input, for every place where fixrec
// would cut, drop or change its text, and reports them on standard
// output. Returns the exit status: 0 when nothing would be lost or
// changed, 1 when something would, 2 when a file could not be read or the
// arguments are wrong.
int check_run(int argc, char** argv);

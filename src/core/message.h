// Messages on the error handle.
#pragma once

// Sets up a run: no failure told yet.
void say_open();

// Tells of a failure in one line: "fixrec: what" or "fixrec: what:
// reason". Only the first failure of a run is told: it is the one that
// ended the run, and what fails after it (the flush of the records made
// before a read failed) follows from it.
void say(const char* what, const char* reason);

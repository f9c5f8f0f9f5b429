// Messages on the error handle.
#pragma once

// One line: "fixrec: what" or "fixrec: what: reason".
void say(const char* what, const char* reason);

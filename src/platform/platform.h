// The platform seam: the only things fixrec asks of the system.
// One implementation per platform (platform_posix.cpp, platform_win32.cpp);
// the tests link a fake one. Nothing above this header knows which.
// seam.h says what each call does; the core reaches them through its
// tables alone (seam.h), and cannot include this header.
#pragma once

#include "seam.h"

#ifdef FIXREC_CORE
#error "the core calls the platform through a table (seam.h), never by name"
#endif

long plat_read(plat_handle h, unsigned char* buf, std::size_t n);
long plat_write(plat_handle h, const unsigned char* buf, std::size_t n);
bool plat_is_console(plat_handle h);
bool plat_input_is_output();
const char* plat_reason();

#pragma once

#include <cstdint>

// The record width an argument names. Never fails: leading white space,
// at most one sign, then decimal digits while they last; the rest is
// ignored and no digits mean 0. Beyond the 32-bit range it saturates. A
// negative width makes the same empty records as 0, so it is read as 0:
// the width is never negative.
std::int32_t parse_width(const char* arg);

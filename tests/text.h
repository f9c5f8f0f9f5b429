// Small helpers for building test text.
#pragma once

#include <string>

// s, n times over.
inline std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

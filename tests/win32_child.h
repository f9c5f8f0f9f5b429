// What the tests that start a Windows program get back from it: its exit
// status and what it wrote to its output pipes, read to their ends.
#pragma once

#include <windows.h>

#include <string>

struct run_result {
    DWORD status;
    std::string out;
    std::string err;
};

inline std::string read_all(HANDLE h)
{
    std::string s;
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        s.append(buf, got);
    return s;
}

// What fixrec's standard handles (platform_win32.cpp) and fixrec-check's
// files (check_files_win32.cpp) both ask of a Win32 handle: one read, so
// that both tell a pipe's empty message from its end alike, and which disk
// file it is open on, so that both know the file that output goes to.
#pragma once

#include <windows.h>

// A read of no bytes from a named or anonymous pipe is a message of no
// bytes (a write of none at the far end), not the end: the end of a pipe
// is ERROR_BROKEN_PIPE. Anything else that reads none is at its end: a disk
// file; a console, where a read that starts with a Ctrl-Z gives none; a
// socket, whose file type is a pipe too; and under Wine, a POSIX pipe,
// also of file type pipe, whose end reads none again and again. Only a
// real pipe answers GetNamedPipeInfo. Looked at only when a read gave
// nothing, which is rare.
inline bool win32_empty_message(HANDLE f)
{
    DWORD flags;
    return GetFileType(f) == FILE_TYPE_PIPE && GetNamedPipeInfo(f, &flags, nullptr, nullptr, nullptr);
}

// Reads up to ask bytes: ERROR_SUCCESS and the count in *got, 0 at the
// end; or the system's error.
inline DWORD win32_read(HANDLE f, unsigned char* buf, DWORD ask, DWORD* got)
{
    for (;;) {
        if (!ReadFile(f, buf, ask, got, nullptr))
            break;
        if (*got > 0 || !win32_empty_message(f))
            return ERROR_SUCCESS;
    }
    DWORD e = GetLastError();
    // The writer of a pipe has closed it: that is the end of the input.
    if (e == ERROR_BROKEN_PIPE) {
        *got = 0;
        return ERROR_SUCCESS;
    }
    // A message-mode pipe's message is longer than the request: the bytes
    // came, and the rest of the message comes with the next read.
    if (e == ERROR_MORE_DATA)
        return ERROR_SUCCESS;
    return e;
}

// Which file on which volume a handle is open on, where it is a disk file.
inline bool win32_disk_file(HANDLE h, BY_HANDLE_FILE_INFORMATION* id)
{
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, id);
}

inline bool win32_same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether two handles are open on the same disk file.
inline bool win32_same_disk_file(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x, y;
    return win32_disk_file(a, &x) && win32_disk_file(b, &y) && win32_same_file(x, y);
}

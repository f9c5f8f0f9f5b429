// What the tests of walks make on Windows and under Wine: a junction to a
// folder's parent, by the system's own call or, where Wine has none (Wine
// 8 answers FSCTL_SET_REPARSE_POINT with "not supported", and its mklink
// /J makes nothing), a POSIX symbolic link made by ln, which Wine shows as
// a folder's reparse point, as a junction is; and, under Wine, what only a
// POSIX program makes, such as two names in one folder that differ only
// in case, a link to a file (which Wine shows as the file) and a FIFO.
// Wine removes or renames what a POSIX link leads to, not the link, when
// asked by the system's calls: links are removed by rm there.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

inline bool win32_under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Whether the name is there, its last part in that very case: Wine finds
// a name whatever its case, where a POSIX program may make two.
inline bool win32_there(const std::wstring& name)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(name.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return name.substr(name.find_last_of(L'\\') + 1) == found.cFileName;
}

// Runs a POSIX program under Wine, which starts one as it is, in a folder,
// until the name there is made (made true) or gone: Wine's process of a
// POSIX program may end before the program has, and its status is not the
// program's.
inline bool win32_posix(const std::wstring& line, const std::wstring& folder, const std::wstring& name, bool made)
{
    std::wstring command = line;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!win32_under_wine() ||
        !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    for (int waited = 0; waited < 5000; waited += 10) {
        if (win32_there(name) == made)
            return true;
        Sleep(10);
    }
    return false;
}

// A junction named link in the folder (a full name shorter than MAX_PATH)
// to the folder's parent. False when none can be made.
inline bool win32_make_junction(const std::wstring& folder, const std::wstring& link)
{
    std::wstring path = folder + L"\\" + link;
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW((folder + L"\\..").c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH || !CreateDirectoryW(path.c_str(), nullptr))
        return false;
    std::wstring target = L"\\??\\" + std::wstring(full);
    struct {
        DWORD tag;
        WORD length, reserved;
        WORD target_at, target_size, shown_at, shown_size;
        wchar_t names[MAX_PATH + 8];
    } point = {};
    point.tag = IO_REPARSE_TAG_MOUNT_POINT;
    point.target_size = static_cast<WORD>(target.size() * sizeof(wchar_t));
    std::memcpy(point.names, target.c_str(), point.target_size);
    point.shown_at = static_cast<WORD>(point.target_size + sizeof(wchar_t));
    point.length = static_cast<WORD>(8 + point.shown_at + sizeof(wchar_t));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD moved;
    bool made = h != INVALID_HANDLE_VALUE &&
                DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &point, 8 + point.length, nullptr, 0, &moved, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (made)
        return true;
    RemoveDirectoryW(path.c_str());
    return win32_posix(L"/bin/ln -s .. " + link, folder, path, true);
}

// Under Wine, a POSIX link named link in the folder to target (a name
// relative to the folder): shown as a file where it leads to one.
inline bool win32_make_file_link(const std::wstring& folder, const std::wstring& link, const std::wstring& target)
{
    return win32_posix(L"/bin/ln -s " + target + L" " + link, folder, folder + L"\\" + link, true);
}

// Under Wine, a POSIX FIFO named name in the folder, which Wine lists as a file.
inline bool win32_make_fifo(const std::wstring& folder, const std::wstring& name)
{
    return win32_posix(L"/usr/bin/mkfifo " + name, folder, folder + L"\\" + name, true);
}

// A name without its \\?\ form, as a folder to start a program in is.
inline std::wstring win32_plain(const std::wstring& path)
{
    return path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
}

// Removes a junction, not what it leads to; under Wine, by rm.
inline void win32_remove_junction(const std::wstring& path)
{
    std::wstring plain = win32_plain(path);
    std::size_t slash = plain.find_last_of(L'\\');
    if (win32_under_wine())
        win32_posix(L"/bin/rm " + plain.substr(slash + 1), plain.substr(0, slash), path, false);
    else if (!RemoveDirectoryW(path.c_str()))
        DeleteFileW(path.c_str());
}

// Removes a folder and all in it, where it is; a link in it goes with its
// own name, not with what it leads to. Under Wine, by rm, which also
// removes the links that Wine shows as files, and those that lead nowhere,
// which it does not list.
inline void win32_remove_tree(const std::wstring& path)
{
    if (win32_under_wine()) {
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        std::wstring plain = win32_plain(path);
        std::size_t slash = plain.find_last_of(L'\\');
        win32_posix(L"/bin/rm -rf " + plain.substr(slash + 1), plain.substr(0, slash), path, false);
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                win32_remove_junction(path + L"\\" + name);
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                win32_remove_tree(path + L"\\" + name);
            else
                DeleteFileW((path + L"\\" + name).c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

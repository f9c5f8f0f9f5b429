// Win32 side of fixrec-check's files: names are UTF-16 to the system and
// UTF-8 to the program, so that any name opens and shows right whatever
// the code page; cmd.exe leaves wildcards to the program, which expands
// them here; a console is written in UTF-16, the rest as UTF-8 bytes.
#include "check_files.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

static DWORD last_error;

static std::wstring wide(const char* utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(std::wcslen(w.c_str()));
    return w;
}

static std::string narrow(const wchar_t* w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(std::strlen(s.c_str()));
    return s;
}

files_handle files_open(const char* name)
{
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        last_error = GetLastError();
        return files_none;
    }
    return reinterpret_cast<files_handle>(h);
}

long files_read(files_handle f, unsigned char* buf, std::size_t n)
{
    DWORD got = 0;
    DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (ReadFile(reinterpret_cast<HANDLE>(f), buf, ask, &got, nullptr))
        return static_cast<long>(got);
    last_error = GetLastError();
    if (last_error == ERROR_BROKEN_PIPE)
        return 0;
    return -1;
}

void files_close(files_handle f)
{
    CloseHandle(reinterpret_cast<HANDLE>(f));
}

const char* files_reason()
{
    static char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, last_error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        n--;
    if (n == 0)
        return "unknown error";
    text[n] = '\0';
    return text;
}

// The names a pattern with * or ? matches, in the folder it names, in the
// order the system lists them; a pattern that matches nothing stays as it
// is, so that opening it tells why.
static void expand(const std::wstring& arg, std::vector<std::string>* to)
{
    if (arg.find_first_of(L"*?") == std::wstring::npos) {
        to->push_back(narrow(arg.c_str()));
        return;
    }
    std::size_t slash = arg.find_last_of(L"\\/:");
    std::wstring folder;
    if (slash != std::wstring::npos)
        folder = arg.substr(0, slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(arg.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        to->push_back(narrow(arg.c_str()));
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            to->push_back(narrow(folder.c_str()) + narrow(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

void files_arguments(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!w)
        return;
    // Wildcards only in the names of files: what follows the width,
    // other than options before a "--".
    bool options = true, width_seen = false;
    for (int i = 0; i < n; i++) {
        std::wstring a = w[i];
        bool option = options && a.size() > 1 && a[0] == L'-';
        if (option && a == L"--")
            options = false;
        if (i == 0 || option || !width_seen) {
            width_seen = width_seen || (i > 0 && !option);
            args.push_back(narrow(a.c_str()));
        } else {
            expand(a, &args);
        }
    }
    LocalFree(w);
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    if (!plat_is_console(h))
        return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
    int wn = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0);
    std::wstring text(wn > 0 ? static_cast<std::size_t>(wn) : 0, L'\0');
    if (wn > 0)
        MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), text.data(), wn);
    HANDLE out = GetStdHandle(h == plat_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD put = 0;
    // A character device that is no console (NUL) takes the bytes as they are.
    if (!WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &put, nullptr))
        return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
    return write_result::done;
}

// Win32 side of fixrec-check's files: names are UTF-16 to the system and
// UTF-8 to the program, so that any name opens and shows right whatever
// the code page; cmd.exe leaves wildcards to the program, which expands
// them here; a console is written in UTF-16, the rest as UTF-8 bytes.
#include "check_files.h"
#include "win32_handles.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static DWORD last_error;
// The program's own words for a failure the system has none for, or null.
static const char* last_words;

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

// A name as the system opens it: a long one (MAX_PATH is 260, a folder's
// 248) only in its full \\?\ form, which has no limit short of 32,767.
// The limit is the full name's, current folder and all, so that a short
// name deep in a walk is long too. The full form resolves "." and "..",
// turns / into \ and drops the trailing dots and spaces of a name, as the
// short form does too.
static std::wstring system_name(const std::wstring& name)
{
    if (name.rfind(L"\\\\?\\", 0) == 0)
        return name;
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n < 248)
        return name;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    full.resize(n);
    // A device (\\.\) stays as it is; a share (\\server\share) has a form of its own.
    if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Whether a name holds * or ?, which no file's name can: but for the ? of
// a name written in the \\?\ form.
static bool has_wildcard(const std::wstring& name)
{
    std::size_t from = name.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
    return name.find_first_of(L"*?", from) != std::wstring::npos;
}

files_handle files_open(const char* name)
{
    std::wstring w = wide(name);
    last_words = nullptr;
    // A wildcard left as it was matched no file: the system cannot open a
    // name with * or ?, so the reason is the search's.
    if (has_wildcard(w)) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(system_name(w).c_str(), &found);
        last_error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_FILE_NOT_FOUND;
        if (h != INVALID_HANDLE_VALUE)
            FindClose(h);
        return files_none;
    }
    std::wstring sys = system_name(w);
    HANDLE h = CreateFileW(sys.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        last_error = GetLastError();
        // A folder cannot be opened as a file: the system calls that
        // "access denied", which sends a user to look at permissions.
        DWORD a = GetFileAttributesW(sys.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            last_words = "Is a directory";
        return files_none;
    }
    return reinterpret_cast<files_handle>(h);
}

// A file may be a named pipe, whose empty messages and end are told apart
// as standard input's are.
long files_read(files_handle f, unsigned char* buf, std::size_t n)
{
    DWORD got = 0;
    DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    last_words = nullptr;
    DWORD e = win32_read(reinterpret_cast<HANDLE>(f), buf, ask, &got);
    if (e == ERROR_SUCCESS)
        return static_cast<long>(got);
    last_error = e;
    return -1;
}

void files_close(files_handle f)
{
    CloseHandle(reinterpret_cast<HANDLE>(f));
}

bool files_is_output(files_handle f)
{
    return win32_same_disk_file(reinterpret_cast<HANDLE>(f), GetStdHandle(STD_OUTPUT_HANDLE));
}

static HANDLE open_to_ask(const std::wstring& sys);

// Whether the file of that name is the disk file output is.
static bool is_output(const std::wstring& name, const BY_HANDLE_FILE_INFORMATION& output)
{
    HANDLE h = open_to_ask(system_name(name));
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION id;
    bool same = win32_disk_file(h, &id) && win32_same_file(id, output);
    CloseHandle(h);
    return same;
}

// The system's text in the user's language, whole, as fixrec-check's
// other messages (standard input and output) give it; only its line end
// is dropped. UTF-8, as every name it follows.
const char* files_reason()
{
    if (last_words)
        return last_words;
    static char text[1024];
    wchar_t w[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, last_error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), w, sizeof w / sizeof w[0], nullptr);
    while (n > 0 && (w[n - 1] == L'\r' || w[n - 1] == L'\n' || w[n - 1] == L' '))
        n--;
    int k = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), text, sizeof text - 1, nullptr, nullptr)
                  : 0;
    if (k <= 0)
        k = std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(last_error));
    text[k] = '\0';
    return text;
}

// Whether c and d are one letter, whatever their case.
static bool same_letter(wchar_t c, wchar_t d)
{
    return c == d || CompareStringOrdinal(&c, 1, &d, 1, TRUE) == CSTR_EQUAL;
}

// * for any run of characters, ? for any one.
static bool like(const wchar_t* pattern, const wchar_t* name)
{
    const wchar_t* star = nullptr;
    const wchar_t* star_name = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = ++pattern;
            star_name = name;
        } else if (*pattern && (*pattern == L'?' || same_letter(*pattern, *name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star;
            name = ++star_name;
        } else {
            return false;
        }
    }
    while (*pattern == L'*')
        pattern++;
    return *pattern == L'\0';
}

// Whether a long name matches the pattern as a user reads it. The system
// also matches a file's short 8.3 name, so that *.cbl finds
// "payroll-2024.cblx" by its short name PAYROL~1.CBL; such a match is
// dropped. As the system does, "x.*" also matches "x", and "*." the names
// with no dot, whether or not they have a short name (Wine's "*." finds
// "a.txt", which has none).
static bool long_name_matches(const std::wstring& pattern, const wchar_t* name)
{
    if (like(pattern.c_str(), name))
        return true;
    bool dotless = std::wcschr(name, L'.') == nullptr;
    std::size_t n = pattern.size();
    if (dotless && n >= 2 && pattern.compare(n - 2, 2, L".*") == 0)
        return like(pattern.substr(0, n - 2).c_str(), name);
    if (dotless && n >= 1 && pattern[n - 1] == L'.')
        return like(pattern.substr(0, pattern.find_last_not_of(L'.') + 1).c_str(), name);
    return false;
}

// By name, letters of either case together, as Windows lists a folder on
// NTFS; names that differ only in case (a folder that tells case apart)
// by their UTF-16 units.
static bool before(const std::wstring& a, const std::wstring& b)
{
    int c = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE);
    return c == CSTR_LESS_THAN || (c == CSTR_EQUAL && a < b);
}

// The files (not folders) a pattern with * or ? matches, in the folder it
// names, sorted by name, each named as the folder is in the pattern;
// false, and the pattern as it is, when it matches none, so that opening
// it tells why. Only the last part of a name may hold wildcards, as the
// system searches one folder. cmd.exe makes the file of "> report.txt"
// before the program starts, so *.txt would match it: standard output's
// file is no match, or its findings would be read back without end.
static bool expand(const std::wstring& arg, std::vector<std::string>* to)
{
    std::vector<std::wstring> names;
    std::size_t slash = arg.find_last_of(L"\\/:");
    std::wstring folder;
    if (slash != std::wstring::npos)
        folder = arg.substr(0, slash + 1);
    std::wstring leaf = arg.substr(folder.size());
    BY_HANDLE_FILE_INFORMATION output;
    bool output_is_file = win32_disk_file(GetStdHandle(STD_OUTPUT_HANDLE), &output);
    WIN32_FIND_DATAW found;
    HANDLE h = has_wildcard(arg) ? FindFirstFileW(system_name(arg).c_str(), &found) : INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            // The system's own rules hold for a name it matched by its
            // long name, but for "*.", which means names with no dot.
            bool no_dot_wanted = !leaf.empty() && leaf.back() == L'.' && std::wcschr(found.cFileName, L'.');
            if ((found.cAlternateFileName[0] || no_dot_wanted) && !long_name_matches(leaf, found.cFileName))
                continue;
            if (output_is_file && is_output(folder + found.cFileName, output))
                continue;
            names.push_back(found.cFileName);
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    if (names.empty()) {
        to->push_back(narrow(arg.c_str()));
        return false;
    }
    std::sort(names.begin(), names.end(), before);
    std::string prefix = narrow(folder.c_str());
    for (const std::wstring& name : names) {
        // A match is a file: - alone would be read as standard input.
        if (prefix.empty() && name == L"-")
            to->push_back(".\\-");
        else
            to->push_back(prefix + narrow(name.c_str()));
    }
    return true;
}

void files_arguments(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!w)
        return;
    // Wildcards only in the names of files, told apart as check_run tells
    // them: options and their values (a --name pattern is matched in
    // walks, not here), before or after the width, then the first argument
    // that is none of them starts the files, and all that follow it are
    // files too.
    args.push_back(narrow(w[0]));
    bool options = true, width_seen = false, files = false, value_next = false;
    for (int i = 1; i < n; i++) {
        std::wstring a = w[i];
        // A number is the width, even a negative one.
        bool option = !files && options && a.size() > 1 && a[0] == L'-' &&
                      !(!width_seen && a[1] >= L'0' && a[1] <= L'9');
        if (value_next) {
            value_next = false;
            args.push_back(narrow(a.c_str()));
        } else if (option) {
            options = a != L"--";
            value_next = a == L"--name" || a == L"--convert" || a == L"--accept";
            args.push_back(narrow(a.c_str()));
        } else if (!files && !width_seen) {
            width_seen = true;
            args.push_back(narrow(a.c_str()));
        } else {
            std::size_t first = args.size();
            // A match that starts with - is the first file, not an option.
            if (expand(a, &args) && !files && options && args[first][0] == '-')
                args.insert(args.begin() + static_cast<std::ptrdiff_t>(first), "--");
            files = true;
        }
    }
    LocalFree(w);
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

// A console shows UTF-16, converted here a block at a time; the bytes of
// one character may come in two writes (a long name across two blocks of
// findings), so an unfinished character waits for the rest.
struct console_text {
    char bytes[8192 + 4];
    std::size_t held;  // the start of a character, from the last write
};
static console_text console[3];
static wchar_t console_wide[8192 + 4];

// Where the bytes end that are whole characters: before an unfinished one at the end.
static std::size_t whole_characters(const char* p, std::size_t n)
{
    for (std::size_t back = 1; back <= 3 && back <= n; back++) {
        unsigned char c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xc0) == 0x80)
            continue;
        std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        return len > back ? n - back : n;
    }
    return n;
}

write_result files_write(plat_handle h, const char* p, std::size_t n)
{
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE out = GetStdHandle(ids[h]);
    DWORD mode;
    // A character device that is no console (NUL, a serial port) takes the bytes as they are.
    if (!plat_is_console(h) || !GetConsoleMode(out, &mode))
        return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
    console_text& c = console[h];
    while (n > 0) {
        std::size_t k = std::min(n, sizeof c.bytes - 4 - c.held);
        std::memcpy(c.bytes + c.held, p, k);
        p += k;
        n -= k;
        std::size_t fill = c.held + k;
        std::size_t whole = whole_characters(c.bytes, fill);
        int wn = MultiByteToWideChar(CP_UTF8, 0, c.bytes, static_cast<int>(whole), console_wide,
                                     sizeof console_wide / sizeof console_wide[0]);
        for (int at = 0; at < wn;) {
            DWORD put = 0;
            if (!WriteConsoleW(out, console_wide + at, static_cast<DWORD>(wn - at), &put, nullptr) || put == 0) {
                // A console that refuses text gets this block as bytes, and
                // the rest too: a failure then tells the system's reason.
                c.held = 0;
                write_result r = write_all(h, reinterpret_cast<const unsigned char*>(c.bytes), static_cast<long>(fill));
                if (r != write_result::done)
                    return r;
                return write_all(h, reinterpret_cast<const unsigned char*>(p), static_cast<long>(n));
            }
            at += static_cast<int>(put);
        }
        c.held = fill - whole;
        std::memmove(c.bytes, c.bytes + whole, c.held);
    }
    return write_result::done;
}

// --- Trees
//
// A folder below one named on the command line is reached from the open
// folder above it, by the names as listed: its \\?\ name is the one above
// with the part added as it is, never normalised, so that "a.cbl." and
// "b.cbl " are those files and not "a.cbl" and "b.cbl", and "nul", "com1"
// and "aux.cbl" are files, not devices. Each open folder is held so that
// it stays where it is (see hold_folder), and a reparse point (a junction,
// a symbolic link) met as a part is a link, refused, never followed.
//
// Wine 8 shows a POSIX link to a folder as a reparse point when asked by
// its name, but opens what it leads to whatever the flags, so a name is
// asked first and its handle after. A POSIX link to a file it shows as
// the file, and it removes or renames what a link leads to, not the link:
// files_remove_in() replaces the name with a file of its own first.

const char files_separator = '\\';

// Windows tells no names apart by case (a folder that does is one that
// Windows was told to make so, or Wine's, where a POSIX program made them).
const bool files_folds_case = true;

bool files_ends_part(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

// A failed call's reason is the system's: the program's own words for an
// earlier failure (last_words) no longer hold.
static bool failed()
{
    last_error = GetLastError();
    last_words = nullptr;
    return false;
}

// A failure the system has no words for, or words that would mislead.
static bool refused(const char* words)
{
    last_words = words;
    return false;
}

// A name in the \\.\ space is a device or a pipe: asked what it is, a
// pipe would give that question its one connection, and the program's
// open would then find it busy.
static bool is_device(const std::wstring& name)
{
    return name.rfind(L"\\\\.\\", 0) == 0;
}

static files_type type_of_attributes(DWORD a)
{
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return files_type::link;
    return a & FILE_ATTRIBUTE_DIRECTORY ? files_type::folder : files_type::regular;
}

// Why a name of these attributes is no folder to go into, or null.
static const char* no_folder(DWORD a)
{
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return "is a link: left alone";
    return a & FILE_ATTRIBUTE_DIRECTORY ? nullptr : "not a folder";
}

// Opened only to ask which file it is, what it is, or both; a folder opens
// only with backup semantics. A link at the end is followed.
static HANDLE open_to_ask(const std::wstring& sys)
{
    return CreateFileW(sys.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

files_type files_type_of(const char* name)
{
    std::wstring w = wide(name);
    last_words = nullptr;
    if (is_device(w))
        return files_type::other;
    // As files_open tells it: the system has no file of a name with * or ?.
    if (has_wildcard(w)) {
        files_open(name);
        return files_type::missing;
    }
    std::wstring sys = system_name(w);
    DWORD a = GetFileAttributesW(sys.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        failed();
        return files_type::missing;
    }
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return type_of_attributes(a);
    // What the link leads to: a link that leads nowhere is missing.
    HANDLE h = open_to_ask(sys);
    BY_HANDLE_FILE_INFORMATION info;
    bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (!known)
        failed();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return known ? type_of_attributes(info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT)) : files_type::missing;
}

bool files_make_folder(const char* path)
{
    std::wstring sys = system_name(wide(path));
    last_words = nullptr;
    if (CreateDirectoryW(sys.c_str(), nullptr))
        return true;
    failed();
    // A folder that is there is made; the system says "access denied" of a
    // drive's root, not "already exists".
    DWORD a = GetFileAttributesW(sys.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
        return refused("not a folder");
    return a != INVALID_FILE_ATTRIBUTES;
}

// An open folder: its full name in the \\?\ form, ending in \, and the
// handle that holds it. Every open folder is in open_folders, which tells
// files_id_of() a folder from a file.
struct open_folder {
    std::wstring path;
    HANDLE h;
};
static std::vector<open_folder*> open_folders;

static open_folder* as_folder(files_handle f)
{
    auto at = std::find(open_folders.begin(), open_folders.end(), reinterpret_cast<open_folder*>(f));
    return at == open_folders.end() ? nullptr : *at;
}

// A folder held while it is open: without FILE_SHARE_DELETE no one can
// rename, remove or replace it, or a folder above it, until it is closed,
// so that the names built on its name stay in it. A share is recorded
// only for a handle that may read or write, hence FILE_LIST_DIRECTORY.
// A link at the end is followed only when follow is true.
static HANDLE hold_folder(const std::wstring& path, bool follow)
{
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

// The open folder of a held handle, or files_none, the handle closed, if
// it is not a folder on a disk (a file, a link, the pipes' \\.\pipe\).
static files_handle folder_of(std::wstring path, HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;
    const char* why = win32_disk_file(h, &info) ? no_folder(info.dwFileAttributes) : "not a folder";
    if (why) {
        CloseHandle(h);
        refused(why);
        return files_none;
    }
    if (path.back() != L'\\')
        path += L'\\';
    open_folders.push_back(new open_folder{std::move(path), h});
    return reinterpret_cast<files_handle>(open_folders.back());
}

// The \\?\ form of a name given on the command line, made full once by the
// system ("C:" is C's current folder, "C:\" and "C:/" its root, "." and
// ".." resolved); empty when it cannot be.
static std::wstring full_name(const std::wstring& name)
{
    if (name.rfind(L"\\\\?\\", 0) == 0)
        return name;
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = n > 0 ? GetFullPathNameW(name.c_str(), n, full.data(), nullptr) : 0;
    full.resize(n);
    if (n == 0 || full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

files_handle files_open_folder(const char* path)
{
    std::wstring full = full_name(wide(path));
    last_words = nullptr;
    // A device's name ("nul", "\\.\pipe\x") is no folder, and asking it
    // would take a pipe's one connection.
    if (is_device(full)) {
        refused("not a folder");
        return files_none;
    }
    HANDLE h = full.empty() ? INVALID_HANDLE_VALUE : hold_folder(full, true);
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        return files_none;
    }
    return folder_of(full, h);
}

// The \\?\ name of one part in an open folder, the part as it is. False
// for what is not one part: a separator, . or .., or a colon, which
// would name a stream of a file.
static bool name_in(files_handle folder, const char* name, std::wstring* path)
{
    std::wstring w = wide(name);
    open_folder* in = as_folder(folder);
    last_words = nullptr;
    if (!in || w.empty() || w == L"." || w == L".." || w.find_first_of(L"\\/:") != std::wstring::npos) {
        last_error = in ? ERROR_INVALID_NAME : ERROR_INVALID_HANDLE;
        return false;
    }
    *path = in->path + w;
    return true;
}

files_handle files_open_folder_in(files_handle in, const char* name, bool make)
{
    std::wstring path;
    if (!name_in(in, name, &path))
        return files_none;
    // A name there already, a link too, is not made again, nor followed.
    if (make && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        failed();
        return files_none;
    }
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || no_folder(a)) {
        if (a == INVALID_FILE_ATTRIBUTES)
            failed();
        else
            refused(no_folder(a));
        return files_none;
    }
    HANDLE h = hold_folder(path, false);
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        return files_none;
    }
    return folder_of(path, h);
}

void files_close_folder(files_handle folder)
{
    open_folder* f = as_folder(folder);
    if (!f)
        return;
    open_folders.erase(std::find(open_folders.begin(), open_folders.end(), f));
    CloseHandle(f->h);
    delete f;
}

bool files_id_of(files_handle f, files_id* id)
{
    open_folder* folder = as_folder(f);
    BY_HANDLE_FILE_INFORMATION info;
    last_words = nullptr;
    if (!win32_disk_file(folder ? folder->h : reinterpret_cast<HANDLE>(f), &info))
        return failed();
    *id = {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
    return true;
}

// A listing tells no file's index: asking it would open every file.
bool files_list(files_handle folder, std::vector<files_entry>* names)
{
    names->clear();
    open_folder* f = as_folder(folder);
    last_words = nullptr;
    if (!f) {
        last_error = ERROR_INVALID_HANDLE;
        return false;
    }
    WIN32_FIND_DATAW found;
    // FindExInfoStandard, FindExSearchNameMatch and no flags: as on Windows XP.
    HANDLE h = FindFirstFileExW((f->path + L"*").c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder with nothing in it at all, not even . and .., is a
        // drive's root; the folder itself is open, so it is there.
        return GetLastError() == ERROR_FILE_NOT_FOUND || failed();
    }
    do {
        const wchar_t* n = found.cFileName;
        if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0')))
            continue;
        names->push_back({narrow(n), type_of_attributes(found.dwFileAttributes), {0, 0, false}});
    } while (FindNextFileW(h, &found));
    bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    if (!ended)
        failed();
    FindClose(h);
    return ended;
}

files_type files_type_in(files_handle folder, const char* name)
{
    std::wstring path;
    if (!name_in(folder, name, &path))
        return files_type::missing;
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        failed();
        return files_type::missing;
    }
    return type_of_attributes(a);
}

// A file's name in a folder is never a device's, in its \\?\ form, so
// the open cannot wait: but under Wine a POSIX FIFO is listed as a file,
// and opens (at once) as a pipe, which is no disk file.
files_handle files_open_listed(files_handle folder, const files_entry& listed)
{
    std::wstring path;
    if (!name_in(folder, listed.name.c_str(), &path))
        return files_none;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        // A folder, or a link to one, cannot be opened as a file: it was
        // swapped in since the listing. Gone is the system's to tell.
        DWORD a = GetFileAttributesW(path.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            refused("is no longer the file listed: not read");
        return files_none;
    }
    const DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    bool same = win32_disk_file(h, &info) && !(info.dwFileAttributes & not_a_file) &&
                (!listed.id.known || (info.dwVolumeSerialNumber == listed.id.device &&
                                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ==
                                          listed.id.index));
    if (!same) {
        CloseHandle(h);
        refused("is no longer the file listed: not read");
        return files_none;
    }
    return reinterpret_cast<files_handle>(h);
}

static bool was_there;

bool files_was_there()
{
    return was_there;
}

// CREATE_NEW makes the name or fails, whatever is there: a file, a
// folder, a link, even one that leads nowhere, is never written through.
files_handle files_create_in(files_handle folder, const char* name)
{
    std::wstring path;
    was_there = false;
    if (!name_in(folder, name, &path))
        return files_none;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        was_there = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        bool link = was_there && files_type_in(folder, name) == files_type::link;
        last_error = e;
        last_words = link ? "is a link: left alone" : nullptr;
        return files_none;
    }
    return reinterpret_cast<files_handle>(h);
}

bool files_write_file(files_handle f, const unsigned char* p, std::size_t n)
{
    last_words = nullptr;
    while (n > 0) {
        DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(f), p, ask, &put, nullptr))
            return failed();
        // A disk file takes all or fails; none taken would never end.
        if (put == 0) {
            last_error = ERROR_WRITE_FAULT;
            return false;
        }
        p += put;
        n -= put;
    }
    return true;
}

bool files_close_written(files_handle f)
{
    last_words = nullptr;
    return CloseHandle(reinterpret_cast<HANDLE>(f)) || failed();
}

// Without MOVEFILE_COPY_ALLOWED the system only renames, in one step, and
// never copies. A link at to is replaced as a name (Wine too); a folder
// there, or a link to one, is not replaced at all.
bool files_rename_in(files_handle folder, const char* from, const char* to)
{
    std::wstring a, b;
    if (!name_in(folder, from, &a) || !name_in(folder, to, &b))
        return false;
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING) || failed();
}

// The name is removed by renaming a new file of the run's own over it, and
// then removing that: renamed over, a link is replaced as a name, where
// Wine would remove what it leads to. The new file is removed when it is
// closed, so that a run killed before the rename leaves none. Where the
// rename is refused (a file held open, which may still be removed), the
// name is removed as it is, which on Windows removes a link as a link.
static bool remove_file(const std::wstring& folder_path, const std::wstring& path)
{
    static std::uint64_t made;
    std::wstring stand_in = folder_path + L".fixrec-check";
    for (std::uint64_t n : {files_run_number(), made++}) {
        stand_in += L'-';
        do
            stand_in += L"0123456789abcdef"[n & 15];
        while (n >>= 4);
    }
    HANDLE h = CreateFileW(stand_in.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        MoveFileExW(stand_in.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        CloseHandle(h);
    }
    // Windows has removed it with its handle; Wine, which removes it by
    // the name it was made with, has not.
    if (DeleteFileW(path.c_str()))
        return true;
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || failed();
}

bool files_remove_in(files_handle folder, const char* name)
{
    std::wstring path;
    if (!name_in(folder, name, &path))
        return false;
    DWORD a = GetFileAttributesW(path.c_str());
    // None there may still be a name: under Wine, a link that leads
    // nowhere, which only a rename over it removes.
    if (a == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
        return failed();
    // The walk's files are removed, no folder: a link to one, which a
    // removal could not tell from an empty folder swapped in for it, is
    // left as it is.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        return refused(a & FILE_ATTRIBUTE_REPARSE_POINT ? "is a link: left alone" : "Is a directory");
    return remove_file(as_folder(folder)->path, path);
}

// The lock file is made new, or opened as it is; a link or a folder there
// is refused. Opened for reading only, so that a link that Wine follows
// (it shows a POSIX link to a file as the file) is never written. The
// lock is the handle's: let go when it is closed, and by the system when
// the process ends, however it ends.
files_handle files_lock_in(files_handle folder, const char* name, bool* busy)
{
    std::wstring path;
    *busy = false;
    if (!name_in(folder, name, &path))
        return files_none;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        DWORD a = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? GetFileAttributesW(path.c_str())
                                                                       : (SetLastError(e), INVALID_FILE_ATTRIBUTES);
        if (a == INVALID_FILE_ATTRIBUTES) {
            failed();
            return files_none;
        }
        if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            refused(a & FILE_ATTRIBUTE_REPARSE_POINT ? "is a link: left alone" : "Is a directory");
            return files_none;
        }
        h = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            failed();
            return files_none;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!win32_disk_file(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(h);
            refused("is a link: left alone");
            return files_none;
        }
    }
    OVERLAPPED at = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        failed();
        *busy = last_error == ERROR_LOCK_VIOLATION;
        CloseHandle(h);
        return files_none;
    }
    return reinterpret_cast<files_handle>(h);
}

// A process id is no other running process's; the time it started tells
// apart runs whose ids the system gave again (Wine does, soon).
std::uint64_t files_run_number()
{
    static const std::uint64_t number = static_cast<std::uint64_t>(GetTickCount()) << 32 | GetCurrentProcessId();
    return number;
}

bool files_name_before(const std::string& a, const std::string& b)
{
    return before(wide(a.c_str()), wide(b.c_str()));
}

// Case is always aside: the folder that files are written to folds it,
// whatever the folder they came from does.
bool files_same_name(const char* a, const char* b, bool)
{
    std::wstring x = wide(a), y = wide(b);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

// A standard handle the program was started without is null, or a value
// that is no handle here (a parent's own, not inherited), which a file
// opened later may be given, and then be taken for standard output. NUL
// takes its place, opened the other way round, so that it still fails as
// the missing one does (its findings told as not written).
void files_standard_handles()
{
    for (DWORD id : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(id);
        SetLastError(ERROR_SUCCESS);
        if (h != nullptr && h != INVALID_HANDLE_VALUE &&
            (GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() != ERROR_INVALID_HANDLE))
            continue;
        HANDLE nul = CreateFileW(L"NUL", id == STD_INPUT_HANDLE ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul != INVALID_HANDLE_VALUE)
            SetStdHandle(id, nul);
    }
}

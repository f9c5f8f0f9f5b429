// Win32 side of the platform seam: ReadFile and WriteFile on the standard
// handles; a console is a character device. The text conventions are
// fixrec's own, so no host text mode is involved: bytes go through as they
// are.
#include "platform.h"
#include "win32_handles.h"

#include <windows.h>

const char plat_eol[] = "\r\n";

static DWORD last_error;

static HANDLE handle(plat_handle h)
{
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(ids[h]);
}

// A request is cut at 2 GiB, which a DWORD count holds; the streams never
// ask for more than 1 KiB.
static DWORD request(std::size_t n)
{
    return n > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(n);
}

long plat_read(plat_handle h, unsigned char* buf, std::size_t n)
{
    DWORD got = 0;
    DWORD e = win32_read(handle(h), buf, request(n), &got);
    if (e == ERROR_SUCCESS)
        return static_cast<long>(got);
    last_error = e;
    return plat_failed;
}

long plat_write(plat_handle h, const unsigned char* buf, std::size_t n)
{
    DWORD put = 0;
    if (!WriteFile(handle(h), buf, request(n), &put, nullptr)) {
        last_error = GetLastError();
        // The reader of a pipe has closed it. Windows has no SIGPIPE to end
        // the run quietly, as POSIX does; this says the same. Anonymous
        // pipes answer ERROR_NO_DATA, a named pipe's far end may answer
        // either of the others (Wine gives a POSIX pipe ERROR_PIPE_NOT_CONNECTED).
        if (last_error == ERROR_NO_DATA || last_error == ERROR_BROKEN_PIPE ||
            last_error == ERROR_PIPE_NOT_CONNECTED)
            return plat_gone;
        return plat_failed;
    }
    if (put == 0) {
        // No progress on a non-empty write: retrying could spin forever.
        last_error = ERROR_WRITE_FAULT;
        return plat_failed;
    }
    return static_cast<long>(put);
}

bool plat_is_console(plat_handle h)
{
    return GetFileType(handle(h)) == FILE_TYPE_CHAR;
}

bool plat_input_is_output()
{
    HANDLE in = handle(plat_stdin);
    if (!win32_same_disk_file(in, handle(plat_stdout)))
        return false;
    LARGE_INTEGER at, size, none = {};
    if (!SetFilePointerEx(in, none, &at, FILE_CURRENT) || !GetFileSizeEx(in, &size))
        return false;
    return at.QuadPart < size.QuadPart;
}

// The system's text, without the line end it carries.
const char* plat_reason()
{
    static char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, last_error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        n--;
    if (n == 0)
        return "unknown error";
    text[n] = '\0';
    return text;
}

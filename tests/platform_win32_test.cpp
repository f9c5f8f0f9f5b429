// The Win32 seam, under Wine or on Windows: pipes, the console test and
// the system's reasons.
#include "platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Puts a handle in place of a standard one for the length of a test.
class StdHandle {
public:
    // The old handle is saved in the initializer list, before the body replaces it. The new one is
    // only lent: the test that made it closes it.
    StdHandle(DWORD id, HANDLE h) : id_(id), saved_(GetStdHandle(id)) { SetStdHandle(id, h); }
    ~StdHandle() { SetStdHandle(id_, saved_); }

private:
    DWORD id_;
    HANDLE saved_;
};

TEST(Win32Platform, PipeWhoseWriterClosedIsTheEndOfInput)
{
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    DWORD put;
    ASSERT_TRUE(WriteFile(w, "ab", 2, &put, nullptr));
    // Closing the only write end leaves the two bytes in the pipe. The first read must deliver
    // them, and the next must report 0, the end, although Windows makes ReadFile fail there with a
    // broken pipe.
    CloseHandle(w);
    StdHandle in(STD_INPUT_HANDLE, r);
    unsigned char buf[512];
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 2);
    EXPECT_EQ(std::memcmp(buf, "ab", 2), 0);
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 0);
    CloseHandle(r);
}

// On a message-mode pipe a read of no bytes is a message of none: the
// reads go on to the next message, and the end is the writer's close.
TEST(Win32Platform, EmptyMessageIsNotTheEndOfInput)
{
    // The process id keeps runs at the same time from meeting on one pipe name.
    std::string name = "\\\\.\\pipe\\fixrec-seam-" + std::to_string(GetCurrentProcessId());
    // The 4096-byte buffers have room for all the messages below, so they can be written before
    // anything reads.
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // A client with read access alone could not change the pipe's read mode; the attribute right
    // allows the call below.
    HANDLE client =
        CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    // A client handle starts in byte mode whatever the server chose, so message mode has to be set
    // here.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    // Empty messages stand before the first text, twice in a row between the two, and after the
    // last, so a read has to skip one, several, or a trailing one.
    for (const char* msg : {"", "ab", "", "", "cd", ""}) {
        DWORD put;
        ASSERT_TRUE(WriteFile(server, msg, static_cast<DWORD>(std::strlen(msg)), &put, nullptr));
    }
    StdHandle in(STD_INPUT_HANDLE, client);
    unsigned char buf[512] = {};
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 2);
    EXPECT_EQ(std::memcmp(buf, "ab", 2), 0);
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 2);
    EXPECT_EQ(std::memcmp(buf, "cd", 2), 0);
    // The last empty message is still unread at this point: the final read has to pass over it and
    // then find the close.
    CloseHandle(server);
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 0);
    CloseHandle(client);
}

// Where a read of no bytes is the end, it stays the end: a disk file read
// to its end, and the NUL device, a character device like a console.
TEST(Win32Platform, ReadOfNoBytesFromAFileOrDeviceIsTheEnd)
{
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    // With 0 as its number, this call also creates the file, so the name is taken from here on.
    ASSERT_NE(GetTempFileNameA(dir, "fxr", 0, path), 0u);
    HANDLE make = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    ASSERT_TRUE(WriteFile(make, "ab", 2, &put, nullptr));
    // The file was opened with no sharing, so it can't be opened again for reading until this
    // handle is closed.
    CloseHandle(make);
    // The file is deleted when this handle closes, so the test needs no clean-up of its own.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    unsigned char buf[512] = {};
    {
        // The inner block puts the old standard handle back before the file is closed.
        StdHandle in(STD_INPUT_HANDLE, file);
        EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 2);
        EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 0);
        // Asking again after the end must give the end again, not a wait or a failure.
        EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 0);
    }
    {
        StdHandle in(STD_INPUT_HANDLE, nul);
        EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), 0);
    }
    CloseHandle(file);
    CloseHandle(nul);
}

TEST(Win32Platform, PipeWhoseReaderClosedIsGone)
{
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    // With the reader gone before the first write, even a single byte can't be left in the pipe's
    // buffer. The seam must tell this apart from plat_failed.
    CloseHandle(r);
    StdHandle out(STD_OUTPUT_HANDLE, w);
    const unsigned char b = 'x';
    EXPECT_EQ(plat_write(plat_stdout, &b, 1), plat_gone);
    CloseHandle(w);
}

TEST(Win32Platform, FailedWriteGivesTheSystemsReason)
{
    // A file opened for reading only refuses a write.
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "fxr", 0, path), 0u);
    // Opens the empty file that GetTempFileNameA created; the missing write access is what makes
    // the write fail.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        StdHandle out(STD_OUTPUT_HANDLE, file);
        const unsigned char b = 'x';
        EXPECT_EQ(plat_write(plat_stdout, &b, 1), plat_failed);
        std::string reason = plat_reason();
        EXPECT_FALSE(reason.empty());
        // The reason goes in the middle of a one-line message, while system texts usually end in
        // CR LF, so line ends and trailing spaces must be gone.
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
        EXPECT_NE(reason.back(), ' ');
    }
    CloseHandle(file);
    // This handle was opened without delete-on-close, so the file is removed by name, after the
    // handle is closed.
    DeleteFileA(path);
}

TEST(Win32Platform, InvalidHandleIsAReadFailure)
{
    // There is nothing to close here: the destructor only puts the saved handle back.
    StdHandle in(STD_INPUT_HANDLE, INVALID_HANDLE_VALUE);
    unsigned char buf[16];
    EXPECT_EQ(plat_read(plat_stdin, buf, sizeof buf), plat_failed);
    EXPECT_STRNE(plat_reason(), "");
}

TEST(Win32Platform, OnlyACharacterDeviceIsAConsole)
{
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "fxr", 0, path), 0u);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        // A disk file and a pipe are the two usual targets of redirection; neither may count as a
        // console.
        StdHandle out(STD_OUTPUT_HANDLE, file);
        EXPECT_FALSE(plat_is_console(plat_stdout));
    }
    CloseHandle(file);
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    {
        StdHandle out(STD_OUTPUT_HANDLE, w);
        EXPECT_FALSE(plat_is_console(plat_stdout));
    }
    CloseHandle(r);
    CloseHandle(w);
    // NUL shows nothing, yet it is a character device and so counts as a console here, unlike
    // /dev/null in the POSIX tests.
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    {
        StdHandle out(STD_OUTPUT_HANDLE, nul);
        EXPECT_TRUE(plat_is_console(plat_stdout));
    }
    CloseHandle(nul);
}

}  // namespace

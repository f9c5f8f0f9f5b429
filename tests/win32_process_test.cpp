// fixrec.exe started by a Windows parent that hands it handles no shell
// would: a message-mode pipe as standard input, and one file opened twice
// with shared access as both standard input and output.
//
//   win32_process_test FIXREC.EXE
#include "win32_child.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string program;

// A path as Windows takes it: under Wine a POSIX path is drive Z:.
std::string windows_path(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Starts fixrec.exe WIDTH with in as standard input (and out as standard
// output, or a pipe it reads), calls feed while it runs, and waits. Takes
// over in and out.
run_result run_fixrec(const char* width, HANDLE in, HANDLE out, void (*feed)(void*), void* arg)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out_r = nullptr, out_w = out, err_r, err_w;
    if (!out) {
        EXPECT_TRUE(CreatePipe(&out_r, &out_w, &inherit, 1 << 20));
    }
    EXPECT_TRUE(CreatePipe(&err_r, &err_w, &inherit, 1 << 16));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    std::string exe = windows_path(program);
    std::string line = "\"" + exe + "\" " + width;
    PROCESS_INFORMATION pi = {};
    run_result r = {~0u, "", ""};
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
        return r;
    }
    // The child has its own copies now: a pipe's far end closes when the
    // child is gone, whatever it left unread.
    CloseHandle(in);
    CloseHandle(out_w);
    CloseHandle(err_w);
    if (feed)
        feed(arg);
    // The pipes hold all that these runs write, so they can be read after.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "fixrec still runs after 20 s";
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &r.status);
    if (!out)
        r.out = read_all(out_r);
    r.err = read_all(err_r);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!out)
        CloseHandle(out_r);
    CloseHandle(err_r);
    return r;
}

struct messages {
    HANDLE server;
    std::vector<std::string> each;
};

void write_messages(void* arg)
{
    auto* m = static_cast<messages*>(arg);
    for (const std::string& msg : m->each) {
        DWORD put;
        EXPECT_TRUE(WriteFile(m->server, msg.data(), static_cast<DWORD>(msg.size()), &put, nullptr));
    }
    FlushFileBuffers(m->server);
    CloseHandle(m->server);
}

// A message-mode pipe, named after this process and tag: the server end
// for the test to write, the client end in message read mode, inheritable,
// for fixrec to read.
void message_pipe(const std::string& tag, HANDLE* server, HANDLE* client)
{
    std::string name = "\\\\.\\pipe\\fixrec-test-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
    *server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    ASSERT_NE(*server, INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    *client = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(*client, INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(*client, &mode, nullptr, nullptr));
}

// A read asks for 512 bytes; a longer message gives those, with "more
// data", and the rest with the next reads.
TEST(Win32Process, MessageModePipeWithLongMessages)
{
    for (std::size_t size : {512, 513, 1000, 5000}) {
        SCOPED_TRACE(size);
        HANDLE server, client;
        ASSERT_NO_FATAL_FAILURE(message_pipe(std::to_string(size), &server, &client));
        // Each message one line: size - 1 bytes and its LF.
        messages m = {server, {}};
        for (char c : {'a', 'b', 'c'})
            m.each.push_back(std::string(size - 1, c) + "\n");
        run_result r = run_fixrec("1200", client, nullptr, write_messages, &m);
        std::string records;
        for (char c : {'a', 'b', 'c'}) {
            std::string line(size - 1, c);
            line.resize(1200, ' ');
            records += line + "\r\n";
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.out == records) << r.out.size() << " bytes, " << records.size() << " expected";
    }
}

// A write of no bytes to a pipe reaches the reader as a read of none: on a
// message-mode pipe it is a message of its own, and Windows does the same
// on a byte-mode pipe (Wine drops it there). It is not the end of the
// input, which comes only when the writer closes its end. The text is
// lines of 37 letters, so an empty message falls inside a line; the last
// message of each is the last LF.
TEST(Win32Process, EmptyMessagesAreNotTheEnd)
{
    struct pipe_case {
        const char* name;
        bool message_mode;
        std::vector<std::size_t> sizes;
    };
    const pipe_case cases[] = {
        {"message-mode, empty second", true, {1000, 0, 5000, 1}},
        {"message-mode, empty first", true, {0, 1000, 5000, 1}},
        {"message-mode, empty first and last", true, {0, 1000, 0, 5000, 1, 0}},
        {"anonymous pipe, empty write second", false, {1000, 0, 5000, 1}},
        {"anonymous pipe, empty write first", false, {0, 1000, 5000, 1}},
    };
    int n = 0;
    for (const pipe_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t total = 0;
        for (std::size_t size : c.sizes)
            total += size;
        std::string text;
        for (std::size_t i = 0; text.size() < total; i++)
            text += i % 38 == 37 ? '\n' : static_cast<char>('a' + i % 38 % 26);
        text.back() = '\n';
        messages m = {nullptr, {}};
        std::size_t at = 0;
        for (std::size_t size : c.sizes) {
            m.each.push_back(text.substr(at, size));
            at += size;
        }
        HANDLE in;
        if (c.message_mode) {
            ASSERT_NO_FATAL_FAILURE(message_pipe("empty-" + std::to_string(n++), &m.server, &in));
        } else {
            SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
            ASSERT_TRUE(CreatePipe(&in, &m.server, &inherit, 1 << 16));
            // Only fixrec's copy of the read end may stay open, or its
            // input would never end.
            ASSERT_TRUE(SetHandleInformation(m.server, HANDLE_FLAG_INHERIT, 0));
        }
        run_result r = run_fixrec("40", in, nullptr, write_messages, &m);
        std::string records;
        for (std::size_t from = 0, lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) {
            std::string line = text.substr(from, lf - from);
            line.resize(40, ' ');
            records += line + "\r\n";
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.out == records) << r.out.size() << " bytes out, " << records.size() << " due";
    }
}

// The parent opens one file for reading and for appending, sharing it,
// and hands both to fixrec: the records would be read again. fixrec
// refuses and leaves the file as it was.
TEST(Win32Process, InputFileThatIsTheOutputFileIsRefused)
{
    char dir[MAX_PATH], path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(GetTempFileNameA(dir, "fxr", 0, path), 0u);
    const std::string text = "ab\ncd\n";
    HANDLE make = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    ASSERT_TRUE(WriteFile(make, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
    CloseHandle(make);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE in = CreateFileA(path, GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA(path, FILE_APPEND_DATA, share, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    run_result r = run_fixrec("4", in, out, nullptr, nullptr);
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.err, "fixrec: input file is output file\r\n");
    HANDLE check = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(read_all(check), text);
    CloseHandle(check);
    DeleteFileA(path);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: win32_process_test FIXREC.EXE\n");
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}

// fixrec.exe started by a Windows parent that hands it handles no shell
// would: a message-mode pipe as standard input, and one file opened twice
// with shared access as both standard input and output.
//
//   win32_process_test FIXREC.EXE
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

struct run_result {
    DWORD status;
    std::string out;
    std::string err;
};

std::string read_all(HANDLE h)
{
    std::string s;
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        s.append(buf, got);
    return s;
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

// A read asks for 512 bytes; a longer message gives those, with "more
// data", and the rest with the next reads.
TEST(Win32Process, MessageModePipeWithLongMessages)
{
    for (std::size_t size : {512, 513, 1000, 5000}) {
        SCOPED_TRACE(size);
        std::string name = "\\\\.\\pipe\\fixrec-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(size);
        HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1 << 16, 1 << 16,
                                         0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE client = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherit, OPEN_EXISTING,
                                    0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        DWORD mode = PIPE_READMODE_MESSAGE;
        ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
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

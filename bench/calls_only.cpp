// The system calls fixrec makes on a file, and nothing else: reads of 512
// bytes to the end, and writes of 512 counted output bytes (plus the CRs
// of their line ends), spread over the reads as fixrec spreads them. It
// shows how fast fixrec could be if finding lines and making records cost
// nothing.
//
//   calls_only COUNTED WIRE < input > output
//
// COUNTED: fixrec's output bytes less one per record (the CRs it adds);
// WIRE: its output bytes. Input must be a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv)
{
    struct stat st;
    if (argc != 3 || fstat(0, &st) != 0 || st.st_size <= 0)
        return 1;
    const std::int64_t counted = std::atoll(argv[1]);
    const std::int64_t wire = std::atoll(argv[2]);
    static unsigned char in[512];
    static unsigned char out[4096];
    std::int64_t read_so_far = 0;
    std::int64_t blocks = 0;  // written so far, each 512 counted bytes
    std::int64_t wired = 0;   // the same on the wire
    for (;;) {
        ssize_t r = read(0, in, sizeof in);
        if (r <= 0)
            break;
        read_so_far += r;
        // The counted bytes that the reads so far have earned.
        auto owed = static_cast<std::int64_t>(static_cast<double>(counted) * read_so_far / st.st_size);
        for (; owed - 512 * blocks >= 512; blocks++) {
            auto to = static_cast<std::int64_t>(static_cast<double>(wire) * 512 * (blocks + 1) / counted);
            if (write(1, out, static_cast<std::size_t>(to - wired)) != to - wired)
                return 2;
            wired = to;
        }
    }
    if (wire > wired && write(1, out, static_cast<std::size_t>(wire - wired)) != wire - wired)
        return 2;
    return 0;
}

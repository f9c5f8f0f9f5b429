// Writes every case of the table as a fuzz input, to seed the fuzzer:
//   fuzz_seeds CASES DIR
#include "cases.h"
#include "fuzz_format.h"
#include "width.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CASES DIR\n");
        return 2;
    }
    std::vector<table_case> cases;
    std::string error;
    if (!read_cases(argv[1], &cases, &error)) {
        std::fprintf(stderr, "%s", error.c_str());
        return 2;
    }
    for (const table_case& c : cases) {
        if (c.args.empty())
            continue;
        std::ofstream(std::string(argv[2]) + "/" + c.name, std::ios::binary)
            << fuzz_encode(parse_width(c.args[0].c_str()), c.in);
    }
    // LF, CR, zero and Ctrl-Z at every offset of a 64-byte word of control
    // bits (and so of 16- and 32-byte vectors), and on the edges of the
    // first 512-byte blocks, in text of CR LF and LF lines.
    std::string text;
    for (int i = 0; text.size() < 1600; i++)
        text += std::string(static_cast<std::size_t>(i * 29 % 90), static_cast<char>('a' + i % 26)) +
                (i % 2 ? "\r\n" : "\n");
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < 64; at++)
        offsets.push_back(at);
    for (std::size_t edge : {512, 1024, 1536})
        for (std::size_t at = edge - 4; at <= edge + 4; at++)
            offsets.push_back(at);
    for (char c : {'\n', '\r', '\0', '\x1a'}) {
        for (std::size_t at : offsets) {
            std::string in = text.substr(0, at) + c + text.substr(at);
            std::ofstream(std::string(argv[2]) + "/grid-" + std::to_string(int(c)) + "-" + std::to_string(at),
                          std::ios::binary)
                << fuzz_encode(at % 3 ? 8 : 100, in);
        }
    }
    return 0;
}

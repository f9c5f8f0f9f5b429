// Writes every case of the table as a fuzz input, to seed the fuzzer:
//   fuzz_seeds CASES DIR
#include "cases.h"
#include "fuzz_format.h"
#include "width.h"

#include <cstdio>
#include <fstream>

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
    return 0;
}

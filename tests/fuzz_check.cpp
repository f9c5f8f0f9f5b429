// libFuzzer target for fixrec-check: a whole run on the fake platform, its
// findings compared with the plain model's, and none exactly when fixrec
// loses and changes nothing (check_property.h). The header is the
// filter's (fuzz_format.h): a negative width is taken as its size, and
// the output options do not apply.
#include "check_model.h"
#include "check_property.h"
#include "check_run.h"
#include "fake_platform.h"
#include "fuzz_format.h"
#include "model.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < fuzz_header)
        return 0;
    fuzz_run r = fuzz_decode(data, size);
    int width = r.width < 0 ? -r.width : r.width;
    std::string expected = check_model_text(r.input, width);
    bool lossless = nothing_lost(r.input, width, model_output(r.input, width));
    fake::reset();
    fake::input = r.input;
    fake::read_chunks = {r.read_a, r.read_b};
    std::string w = std::to_string(width);
    char name[] = "fixrec-check";
    char* argv[] = {name, w.data(), nullptr};
    int status = check_run(2, argv);
    if (fake::out != expected || fake::out.empty() != lossless || status != (lossless ? 0 : 1) ||
        !fake::err.empty()) {
        std::fprintf(stderr, "mismatch: width %d, status %d, lossless %d\nfound:\n%s\nexpected:\n%s\n", width,
                     status, lossless, fake::out.c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}

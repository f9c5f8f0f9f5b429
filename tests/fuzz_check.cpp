// libFuzzer target for fixrec-check: a whole run on the fake platform, its
// findings compared with the plain model's, and none exactly when fixrec
// loses and changes nothing (check_property.h). The header is the
// filter's (fuzz_format.h): a negative width is taken as its size; a
// console asks for tabs (--tabs), which the scan is then told straight,
// read in reads of the first size; and the most bytes a write takes, N
// when not 0, ask for --expand-tabs N, given as an argument, and the text
// is then the model's as expand writes it.
#include "check_direct.h"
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
    bool tabs = r.console;
    int every = static_cast<int>(r.write_chunk);
    std::string text = every ? check_model_expand(r.input, every) : r.input;
    std::string expected = check_model_text(text, width, tabs);
    bool lossless = nothing_lost(text, model_output(text, width), tabs);
    std::string found;
    int status;
    if (every) {
        fake::reset();
        fake::input = r.input;
        fake::read_chunks = {r.read_a, r.read_b};
        std::string w = std::to_string(width), n = std::to_string(every);
        char name[] = "fixrec-check", option[] = "--expand-tabs", with_tabs[] = "--tabs";
        char* argv[] = {name, option, n.data(), w.data(), tabs ? with_tabs : nullptr, nullptr};
        status = check_run(tabs ? 5 : 4, argv);
        found = fake::out;
    } else if (tabs) {
        check_result c = check_direct(r.input, width, r.read_a, {.tabs = true});
        found = c.out;
        status = c.any;
    } else {
        fake::reset();
        fake::input = r.input;
        fake::read_chunks = {r.read_a, r.read_b};
        std::string w = std::to_string(width);
        char name[] = "fixrec-check";
        char* argv[] = {name, w.data(), nullptr};
        status = check_run(2, argv);
        found = fake::out;
    }
    if (found != expected || found.empty() != lossless || status != (lossless ? 0 : 1) || !fake::err.empty()) {
        std::fprintf(stderr, "mismatch: width %d, tabs %d, expand %d, status %d, lossless %d\nfound:\n%s\nexpected:\n%s\n", width,
                     tabs, every, status, lossless, found.c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}

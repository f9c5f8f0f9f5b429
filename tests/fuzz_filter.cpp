// libFuzzer target: a whole run on the fake platform, compared byte for
// byte with the model.
#include "fake_platform.h"
#include "fuzz_format.h"
#include "model.h"

#include <cstdio>
#include <cstdlib>

// Every input gets a fresh run in the same process, so nothing may carry over from one call to the
// next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The decoder reads five header bytes and subtracts their count from size, which would wrap
    // around for a shorter input.
    if (size < fuzz_header)
        return 0;
    fuzz_run r = fuzz_decode(data, size);
    if (fuzz_too_big(r))
        return 0;
    // Must come before the settings below, which it would otherwise wipe out.
    fake::reset();
    fake::input = r.input;
    fake::read_chunks = {r.read_a, r.read_b};
    fake::console = r.console;
    fake::write_chunk = r.write_chunk;
    fake::record_writes = false;
    int status = fake::run({"fixrec", std::to_string(r.width)});
    // However short the reads come back, the program must still ask for a full 512 bytes each
    // time.
    bool asks_ok = true;
    for (std::size_t ask : fake::read_asks)
        asks_ok = asks_ok && ask == 512;
    // A width below zero is passed on as it is; the model takes it as 0.
    if (status != 0 || !fake::err.empty() || !asks_ok || fake::out != model_output(r.input, r.width)) {
        std::fprintf(stderr, "mismatch: width %d, status %d, %zu bytes out, %zu expected\n", r.width, status,
                     fake::out.size(), model_output(r.input, r.width).size());
        std::abort();
    }
    return 0;
}

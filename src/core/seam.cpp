// The calls a run of the core is handed.
#include "filter.h"
#include "seam.h"

const seam_calls* seam_handed;

int fixrec_run_with(const seam_calls& calls, int argc, char** argv)
{
    seam_handed = &calls;
    int status = fixrec_run(argc, argv);
    seam_handed = nullptr;
    return status;
}

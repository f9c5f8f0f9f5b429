/*
 * Passes the arguments through; the run's result becomes the exit status.
 */
#include "filter.h"

int main(int argc, char** argv)
{
    return fixrec_run(argc, argv);
}

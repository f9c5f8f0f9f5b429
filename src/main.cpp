/*
 * Both streams are set up before the run; closing the output can turn its status into 2.
 */
#include "filter.h"
#include "in_stream.h"
#include "out_stream.h"

int main(int argc, char** argv)
{
    in_open();
    out_open();
    return out_close(fixrec_main(argc, argv));
}

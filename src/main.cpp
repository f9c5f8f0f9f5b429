#include "filter.h"
#include "streams.h"

int main(int argc, char** argv)
{
    streams_open();
    return streams_close(fixrec_main(argc, argv));
}

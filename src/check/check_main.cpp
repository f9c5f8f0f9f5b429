/*
 * Readies the standard handles and arguments, then exits with check_run()'s result.
 */
#include "check_files.h"
#include "check_run.h"

int main(int argc, char** argv)
{
    files_standard_handles();
    files_arguments(&argc, &argv);
    return check_run(argc, argv);
}

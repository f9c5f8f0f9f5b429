// The filter as every other build has it, for filter_x86_32.cpp to choose
// where the processor lacks SSE2: CMakeLists.txt renames its fixrec_run()
// fixrec_run_plain().
#include "filter.cpp"

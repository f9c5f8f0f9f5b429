// The filter once more, built for SSE2 (-msse2), which makes each record of
// sixteen-byte moves rather than four-byte ones, for filter_x86_32.cpp to
// choose where the processor has SSE2. CMakeLists.txt renames its functions
// and the inline ones of the headers it uses (FIXREC_SSE2_COPY), so that
// none is shared with the plain build's.
#include "filter.cpp"

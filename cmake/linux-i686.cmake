# Cross build for 32-bit x86 Linux (Debian's g++-i686-linux-gnu): the same
# core as the x86 Windows build, for the same processor (i686, SSE2 chosen
# when the program starts), whose programs run natively here and under
# valgrind, where bench/work.sh counts its instructions with
# -DFIXREC_STATIC=OFF (against Debian's libc6:i386, as its figures are).
set(fixrec_cross i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

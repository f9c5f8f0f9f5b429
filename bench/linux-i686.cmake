# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu): the
# same core as the x86 Windows build, for the same processor (i686, no
# SSE2 unless asked for), measured here, where it runs natively and under
# valgrind. Linked against Debian's libc6:i386, the build that the
# instruction figures for 32-bit x86 come from; -DFIXREC_STATIC=ON links
# the C library's static build instead, whose own memmove and calls cost
# about 0.08 instructions a byte fewer on mixed lines at W=80.
#   cmake -DCMAKE_TOOLCHAIN_FILE=bench/linux-i686.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

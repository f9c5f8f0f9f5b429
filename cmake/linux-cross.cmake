# Cross build for Linux on another processor with Debian's cross compilers,
# linked statically (FIXREC_STATIC) so that qemu-user runs it with nothing
# beside it, unless -DFIXREC_STATIC=OFF asks for a program linked against
# the target's libc6, as Debian packages it.
# Included by linux-aarch64.cmake (g++-aarch64-linux-gnu),
# linux-s390x.cmake (g++-s390x-linux-gnu, a big-endian processor) and
# linux-i686.cmake (g++-i686-linux-gnu), which set fixrec_cross to the
# target triplet and fixrec_qemu to the emulator, if one is needed.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${fixrec_cross}-gcc)
set(CMAKE_CXX_COMPILER ${fixrec_cross}-g++)
set(FIXREC_STATIC ON CACHE BOOL "Link the program statically")

set(CMAKE_FIND_ROOT_PATH /usr/${fixrec_cross})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests of the cross build run under qemu-user, where the processor is
# not this one's (fixrec_qemu unset: 32-bit x86 runs natively).
if(fixrec_qemu)
  find_program(QEMU_PROGRAM ${fixrec_qemu})
  if(QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM})
  endif()
endif()

# Cross build for Linux on another processor with Debian's cross compilers,
# linked statically so that qemu-user runs it with nothing beside it.
# Included by linux-aarch64.cmake (g++-aarch64-linux-gnu) and
# linux-s390x.cmake (g++-s390x-linux-gnu, a big-endian processor), which
# set fixrec_cross to the target triplet and fixrec_qemu to the emulator.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${fixrec_cross}-gcc)
set(CMAKE_CXX_COMPILER ${fixrec_cross}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${fixrec_cross})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests of the cross build run under qemu-user.
find_program(QEMU_PROGRAM ${fixrec_qemu})
if(QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_PROGRAM})
endif()

# Cross build for Windows with mingw-w64, its POSIX-threads flavour, which
# the test framework needs. Included by mingw-w64-x86_64.cmake (Debian:
# g++-mingw-w64-x86-64-posix) and mingw-w64-i686.cmake
# (g++-mingw-w64-i686-posix), which set fixrec_mingw to the target triplet.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${fixrec_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${fixrec_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${fixrec_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${fixrec_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests of the cross build run under Wine, through a launcher that starts
# a program again when Wine failed to start it (tests/wine-launch.sh); it
# streams their output, which people read.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  get_filename_component(fixrec_wine_launch ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-launch.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${fixrec_wine_launch} --stream ${WINE_PROGRAM})
endif()

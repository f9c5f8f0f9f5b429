# Cross build for 64-bit ARM Linux.
set(fixrec_cross aarch64-linux-gnu)
set(fixrec_qemu qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

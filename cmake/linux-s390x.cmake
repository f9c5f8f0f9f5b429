# Cross build for s390x Linux, a big-endian processor.
set(fixrec_cross s390x-linux-gnu)
set(fixrec_qemu qemu-s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# The same sources cross-built for 64-bit ARM (NEON classifier) and for
# s390x (big-endian, plain classifier), each tested under qemu-user where
# its cross compiler and qemu are on the machine, and for 32-bit x86 (SSE2
# chosen at run time, as in the x86 Windows build), run natively; besides
# the case tables and the unit tests, fixrec-check meets files by name.
include(${CMAKE_CURRENT_LIST_DIR}/cross-test.cmake)
foreach(arch aarch64 s390x i686)
  find_program(CROSS_CXX_${arch} ${arch}-linux-gnu-g++)
  set(missing)
  set(launcher)
  if(arch STREQUAL i686)
    # 32-bit x86 runs natively.
    if(NOT CROSS_CXX_${arch})
      set(missing "needs ${arch}-linux-gnu-g++")
    endif()
  else()
    find_program(QEMU_${arch} qemu-${arch})
    set(launcher ${QEMU_${arch}})
    if(NOT (CROSS_CXX_${arch} AND QEMU_${arch}))
      set(missing "needs ${arch}-linux-gnu-g++ and qemu-${arch}")
    endif()
  endif()
  if(NOT missing AND arch STREQUAL s390x AND FIXREC_PLAIN_CLASSIFY)
    # s390x has the plain classifier only: this build would be the one the
    # suite tests without FIXREC_PLAIN_CLASSIFY.
    set(missing "s390x has the plain classifier only, tested without FIXREC_PLAIN_CLASSIFY")
  endif()
  fixrec_cross_test(linux-${arch} linux-${arch}.cmake fixrec fixrec-check "${launcher}" "${missing}")
  if(fixrec_cross_dir)
    add_test(NAME check_files_linux-${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/check_files.sh "${launcher}"
      ${fixrec_cross_dir}/fixrec-check)
  endif()
endforeach()

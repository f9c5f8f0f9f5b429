# The same sources cross-built for 64-bit ARM (NEON classifier) and for
# s390x (big-endian, plain classifier), each tested under qemu-user where
# its cross compiler and qemu are on the machine, and for 32-bit x86 (SSE2
# chosen at run time, as in the x86 Windows build), run natively, and its
# case tables again under qemu as a processor without SSE2; besides the
# case tables and the unit tests, fixrec-check meets files by name.
include(${CMAKE_CURRENT_LIST_DIR}/cross-test.cmake)
set(fixrec_i686_dir)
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
  if(fixrec_cross_dir AND arch STREQUAL i686)
    set(fixrec_i686_dir ${fixrec_cross_dir})
  endif()
endforeach()

# The 32-bit x86 build on a processor without SSE2, qemu's Pentium II, so
# that the plain choice of the classifier and the run is taken, and an SSE2
# instruction that reached it would stop the program: its case tables,
# once a program that runs one such instruction is seen to be stopped by
# SIGILL there, and to run natively; else the tables would prove nothing.
find_program(QEMU_i386 qemu-i386)
if(NOT fixrec_i686_dir OR NOT QEMU_i386)
  add_test(NAME no_sse2_linux-i686 COMMAND sh -c "echo 'skipped: needs i686-linux-gnu-g++ and qemu-i386'; exit 77")
  set_tests_properties(no_sse2_linux-i686 PROPERTIES SKIP_RETURN_CODE 77)
else()
  set(launcher "${QEMU_i386} -cpu pentium2")
  add_test(NAME no_sse2_linux-i686 COMMAND sh ${PROJECT_SOURCE_DIR}/tests/sigill.sh "${launcher}"
    ${fixrec_i686_dir}/tests/sse2_probe)
  set_tests_properties(no_sse2_linux-i686 PROPERTIES FIXTURES_SETUP no_sse2)
  add_test(NAME e2e_no_sse2_linux-i686 COMMAND e2e_test --launcher "${launcher}" ${fixrec_i686_dir}/fixrec
    ${PROJECT_SOURCE_DIR}/tests/cases.txt)
  add_test(NAME e2e_check_no_sse2_linux-i686 COMMAND e2e_test --launcher "${launcher}" --text
    ${fixrec_i686_dir}/fixrec-check ${PROJECT_SOURCE_DIR}/tests/check_cases.txt)
  set_tests_properties(e2e_no_sse2_linux-i686 e2e_check_no_sse2_linux-i686 PROPERTIES FIXTURES_REQUIRED no_sse2)
endif()

# The same sources cross-built for 64-bit ARM (NEON classifier) and for
# s390x (big-endian, plain classifier), each where its cross compiler and
# qemu-user are on the machine: the unit tests run under the emulator, and
# the case table against the cross-built program. Otherwise one test that
# reports itself skipped.
include(ExternalProject)
foreach(arch aarch64 s390x)
  find_program(CROSS_CXX_${arch} ${arch}-linux-gnu-g++)
  find_program(QEMU_${arch} qemu-${arch})
  if(NOT (CROSS_CXX_${arch} AND QEMU_${arch}))
    add_test(NAME ${arch} COMMAND sh -c "echo 'skipped: needs ${arch}-linux-gnu-g++ and qemu-${arch}'; exit 77")
    set_tests_properties(${arch} PROPERTIES SKIP_RETURN_CODE 77)
    continue()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/linux-${arch})
  ExternalProject_Add(fixrec_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/linux-${arch}.cmake -DCMAKE_BUILD_TYPE=Release
               -DFIXREC_TESTS=ON -DFIXREC_PLAIN_CLASSIFY=${FIXREC_PLAIN_CLASSIFY}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_test(NAME e2e_${arch} COMMAND e2e_test --launcher ${QEMU_${arch}} ${dir}/fixrec
    ${PROJECT_SOURCE_DIR}/tests/cases.txt)
  add_test(NAME units_${arch} COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} --output-on-failure)
endforeach()

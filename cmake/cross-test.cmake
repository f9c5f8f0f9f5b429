# One cross build of these sources, tested under a launcher (Wine, qemu):
# built as a project of its own in the build tree, then the case tables
# against its fixrec and its fixrec-check and its own unit tests, each run
# through the launcher. Where a tool is missing, or the build would be one
# the suite has tested already, one test named NAME that reports itself
# skipped instead, saying why.
#
#   fixrec_cross_test(NAME TOOLCHAIN PROGRAM CHECK_PROGRAM LAUNCHER MISSING)
#
# NAME names the build's directory and tests (e2e_NAME, e2e_check_NAME,
# units_NAME); TOOLCHAIN is a file in cmake/; PROGRAM and CHECK_PROGRAM
# the file names of fixrec and fixrec-check in that build; MISSING why it
# is not built ("needs ..."), empty when it is. Sets fixrec_cross_dir to the
# build's directory, or to "" when skipped.
include(ExternalProject)

function(fixrec_cross_test name toolchain program check_program launcher missing)
  set(fixrec_cross_dir "" PARENT_SCOPE)
  if(missing)
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${missing}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/${name})
  ExternalProject_Add(fixrec_${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain} -DCMAKE_BUILD_TYPE=Release
               -DFIXREC_TESTS=ON -DFIXREC_PLAIN_CLASSIFY=${FIXREC_PLAIN_CLASSIFY}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_test(NAME e2e_${name} COMMAND e2e_test --launcher "${launcher}" ${dir}/${program}
    ${PROJECT_SOURCE_DIR}/tests/cases.txt)
  add_test(NAME e2e_check_${name} COMMAND e2e_test --launcher "${launcher}" --text ${dir}/${check_program}
    ${PROJECT_SOURCE_DIR}/tests/check_cases.txt)
  add_test(NAME units_${name} COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} --output-on-failure)
  set(fixrec_cross_dir ${dir} PARENT_SCOPE)
endfunction()

# The Win32 builds of the same sources, for 64-bit and for 32-bit Windows,
# cross-compiled with mingw-w64 and tested under Wine, each where its
# compiler and Wine are on the machine (a 32-bit one also needs Wine's
# 32-bit loader, Debian's wine32:i386). Besides the case tables and the
# unit tests, each meets a real pipe whose reader leaves early, input from
# a POSIX pipe, and a real console; its fixrec-check meets command lines
# with wildcards and names outside ASCII, started by a Windows program
# (tests/check_win32_test.cpp, a project of its own, tests/check_win32),
# and a real console; its Win32 calls for trees are tested in-process
# there too (tests/check_files_win32_test.cpp), and README.txt's batch file
# for a tree runs under Wine's cmd.exe as it stands.
include(${CMAKE_CURRENT_LIST_DIR}/cross-test.cmake)
find_program(WINE wine)
find_program(WINESERVER wineserver)
find_program(MINGW64_CXX x86_64-w64-mingw32-g++-posix)
find_program(MINGW32_CXX i686-w64-mingw32-g++-posix)
find_program(WINE32_LOADER wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)

# One Wine prefix of the tests' own, made afresh in the build tree, and one
# wineserver for the whole run, which keeps each program's start quick.
# Wine sometimes fails to start a program at all; the tests start it again
# and log each time in wine-retries.log, begun afresh with the prefix.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_retry_log ${CMAKE_BINARY_DIR}/wine-retries.log)
set(wine_env WINEDEBUG=-all WINEPREFIX=${wine_prefix} FIXREC_WINE_RETRY_LOG=${wine_retry_log})
set(wine_launch "sh ${PROJECT_SOURCE_DIR}/tests/wine-launch.sh")
set(wine_fixture_made OFF)

# The retries against a fake Wine: needs no Wine.
add_test(NAME wine_retry COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine_retry_test.sh ${PROJECT_SOURCE_DIR}/tests)

foreach(arch x86_64 i686)
  set(missing)
  if(arch STREQUAL x86_64 AND NOT (WINE AND WINESERVER AND MINGW64_CXX))
    set(missing "needs x86_64-w64-mingw32-g++-posix, wine and wineserver")
  elseif(arch STREQUAL i686 AND NOT (WINE AND WINESERVER AND MINGW32_CXX AND WINE32_LOADER))
    set(missing "needs i686-w64-mingw32-g++-posix, wine, wineserver and wine32:i386")
  endif()
  fixrec_cross_test(wine_${arch} mingw-w64-${arch}.cmake fixrec.exe fixrec-check.exe "${wine_launch} ${WINE}"
    "${missing}")
  if(NOT fixrec_cross_dir)
    continue()
  endif()
  if(NOT wine_fixture_made)
    add_test(NAME wine_start COMMAND sh -c "rm -rf '${wine_prefix}' '${wine_retry_log}' && mkdir -p '${wine_prefix}' &&
      '${WINESERVER}' -p </dev/null >/dev/null 2>&1 &&
      ${wine_launch} '${WINE}' wineboot -i </dev/null >/dev/null 2>&1")
    add_test(NAME wine_stop COMMAND ${WINESERVER} -k)
    set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_env}")
    set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}")
    add_executable(wine_console_test ${PROJECT_SOURCE_DIR}/tests/wine_console_test.cpp)
    target_link_libraries(wine_console_test PRIVATE GTest::gtest)
    add_executable(check_console_test ${PROJECT_SOURCE_DIR}/tests/check_console_test.cpp)
    target_link_libraries(check_console_test PRIVATE GTest::gtest)
    set(wine_fixture_made ON)
  endif()
  set(exe ${fixrec_cross_dir}/fixrec.exe)
  add_test(NAME reader_gone_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/reader_gone.sh ${WINE} ${exe})
  add_test(NAME pipe_input_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/pipe_input.sh "${wine_launch} ${WINE}"
    ${exe})
  add_test(NAME console_wine_${arch} COMMAND wine_console_test ${WINE} ${exe})
  ExternalProject_Add(check_win32_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/check_win32
    BINARY_DIR ${CMAKE_BINARY_DIR}/check_win32_${arch}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(check_exe ${fixrec_cross_dir}/fixrec-check.exe)
  add_test(NAME check_files_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine-launch.sh --stream ${WINE}
    ${CMAKE_BINARY_DIR}/check_win32_${arch}/check_win32_test.exe ${check_exe} ${exe})
  add_test(NAME check_files_win32_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine-launch.sh --stream ${WINE}
    ${CMAKE_BINARY_DIR}/check_win32_${arch}/check_files_win32_test.exe)
  add_test(NAME check_console_wine_${arch} COMMAND check_console_test ${WINE} ${check_exe})
  add_test(NAME readme_tree_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/readme_tree_cmd.sh "${wine_launch} ${WINE}"
    ${check_exe} ${exe} ${PROJECT_SOURCE_DIR}/packaging/README.txt)
  set_tests_properties(e2e_wine_${arch} e2e_check_wine_${arch} units_wine_${arch} reader_gone_wine_${arch}
    pipe_input_wine_${arch} console_wine_${arch} check_files_wine_${arch} check_files_win32_wine_${arch}
    check_console_wine_${arch} readme_tree_wine_${arch}
    PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
endforeach()

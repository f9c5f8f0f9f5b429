# The Win32 build of the same sources, cross-compiled with mingw-w64 and
# tested under Wine, whenever both are on the machine; otherwise one test
# that reports itself skipped.
find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(WINE wine)
find_program(WINESERVER wineserver)
if(NOT (MINGW_CXX AND WINE AND WINESERVER))
  add_test(NAME win32 COMMAND sh -c "echo 'skipped: needs x86_64-w64-mingw32-g++-posix, wine and wineserver'; exit 77")
  set_tests_properties(win32 PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

include(ExternalProject)
set(win32_dir ${CMAKE_BINARY_DIR}/win32)
ExternalProject_Add(fixrec_win32
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${win32_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# One wineserver for the whole run keeps each program's start quick.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEDEBUG=-all WINEPREFIX=${wine_prefix})
add_test(NAME wine_start COMMAND sh -c "mkdir -p '${wine_prefix}' &&
  '${WINESERVER}' -p </dev/null >/dev/null 2>&1 && '${WINE}' wineboot -i </dev/null >/dev/null 2>&1")
add_test(NAME wine_stop COMMAND ${WINESERVER} -k)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_env}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}")

# The case table against fixrec.exe, and the unit tests built for Win32.
add_test(NAME e2e_wine COMMAND e2e_test --launcher ${WINE} ${win32_dir}/fixrec.exe
  ${PROJECT_SOURCE_DIR}/tests/cases.txt)
add_test(NAME win32_units COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${win32_dir} --output-on-failure)
# A real pipe whose reader leaves early.
add_test(NAME reader_gone_wine COMMAND sh ${PROJECT_SOURCE_DIR}/tests/reader_gone.sh ${WINE} ${win32_dir}/fixrec.exe)
set_tests_properties(e2e_wine win32_units reader_gone_wine PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

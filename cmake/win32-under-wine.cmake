# The Win32 builds of the same sources, for 64-bit and for 32-bit Windows,
# cross-compiled with mingw-w64 and tested under Wine, each where its
# compiler and Wine are on the machine (a 32-bit one also needs Wine's
# 32-bit loader, Debian's wine32:i386); otherwise one test that reports
# itself skipped.
find_program(WINE wine)
find_program(WINESERVER wineserver)
find_program(MINGW64_CXX x86_64-w64-mingw32-g++-posix)
find_program(MINGW32_CXX i686-w64-mingw32-g++-posix)
find_program(WINE32_LOADER wine PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine NO_DEFAULT_PATH)

set(win_builds)
set(win_missing)
if(WINE AND WINESERVER AND MINGW64_CXX)
  list(APPEND win_builds x86_64)
else()
  list(APPEND win_missing "win64: needs x86_64-w64-mingw32-g++-posix, wine and wineserver")
endif()
if(WINE AND WINESERVER AND MINGW32_CXX AND WINE32_LOADER)
  list(APPEND win_builds i686)
else()
  list(APPEND win_missing "win32: needs i686-w64-mingw32-g++-posix, wine, wineserver and wine32:i386")
endif()
foreach(why IN LISTS win_missing)
  string(REGEX REPLACE ":.*" "" name "${why}")
  add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${why}'; exit 77")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
if(NOT win_builds)
  return()
endif()

# One Wine prefix of the tests' own, made afresh in the build tree, and one
# wineserver for the whole run, which keeps each program's start quick.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEDEBUG=-all WINEPREFIX=${wine_prefix})
add_test(NAME wine_start COMMAND sh -c "rm -rf '${wine_prefix}' && mkdir -p '${wine_prefix}' &&
  '${WINESERVER}' -p </dev/null >/dev/null 2>&1 && '${WINE}' wineboot -i </dev/null >/dev/null 2>&1")
add_test(NAME wine_stop COMMAND ${WINESERVER} -k)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_env}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}")

add_executable(wine_console_test ${PROJECT_SOURCE_DIR}/tests/wine_console_test.cpp)
target_link_libraries(wine_console_test PRIVATE GTest::gtest)

include(ExternalProject)
foreach(arch IN LISTS win_builds)
  set(dir ${CMAKE_BINARY_DIR}/win-${arch})
  ExternalProject_Add(fixrec_win_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake -DCMAKE_BUILD_TYPE=Release
               -DFIXREC_TESTS=ON -DFIXREC_PLAIN_CLASSIFY=${FIXREC_PLAIN_CLASSIFY}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # The case table, the unit tests built for Windows, a real pipe whose
  # reader leaves early, and a real console.
  add_test(NAME e2e_wine_${arch} COMMAND e2e_test --launcher ${WINE} ${dir}/fixrec.exe
    ${PROJECT_SOURCE_DIR}/tests/cases.txt)
  add_test(NAME units_wine_${arch} COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir} --output-on-failure)
  add_test(NAME reader_gone_wine_${arch} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/reader_gone.sh ${WINE} ${dir}/fixrec.exe)
  add_test(NAME console_wine_${arch} COMMAND wine_console_test ${WINE} ${dir}/fixrec.exe)
  set_tests_properties(e2e_wine_${arch} units_wine_${arch} reader_gone_wine_${arch} console_wine_${arch}
    PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
endforeach()

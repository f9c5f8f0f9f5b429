# Every test has a time limit, so that a test that hangs fails in bounded
# time instead of holding up the run. A test whose limit is not set where
# it is added gets the default when its directory has been read:
#
#   fixrec_limit_tests(SECONDS)
#
# A cross build's tests run under an emulator (qemu, Wine), and a
# sanitizer build's unoptimized under its checks, several times slower:
# their limits are four times as long. fixrec_limit_scale says by how
# much, for the limits set where a test is added.
if(CMAKE_CROSSCOMPILING OR FIXREC_SANITIZE)
  set(fixrec_limit_scale 4)
else()
  set(fixrec_limit_scale 1)
endif()

function(fixrec_limit_tests seconds)
  math(EXPR seconds "${seconds} * ${fixrec_limit_scale}")
  # The deferred call's arguments are read when it runs: the value goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL fixrec_set_missing_limits ${seconds})")
endfunction()

function(fixrec_set_missing_limits seconds)
  get_property(names DIRECTORY PROPERTY TESTS)
  foreach(name IN LISTS names)
    get_test_property(${name} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${seconds})
    endif()
  endforeach()
endfunction()

# CTest runs each GoogleTest suite of a test executable as one process ("<exe>/<Suite>", filtered
# with --gtest_filter=<Suite>.*) instead of one process per test: starting an executable that links
# the whole engine and its libraries costs more than most tests (about 30 ms of loading and
# relocation, more under the sanitizers), so whole suites run in about half the CPU time.
#
# At configure time ludex_add_test_suites() registers a CTest include file for the executable. When
# ctest runs, that file lists the executable's tests (again only when the executable is newer than
# the list) and adds one test per suite; the number of tests of each suite is kept beside it.

function(ludex_add_test_suites exe)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;LABEL" "ENVIRONMENT")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/test-suites")
  set(include_file "${dir}/${exe}-include.cmake")
  set(properties "TIMEOUT ${arg_TIMEOUT}")
  if(arg_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [=[${arg_ENVIRONMENT}]=]")
  endif()
  if(arg_LABEL)
    string(APPEND properties " LABELS ${arg_LABEL}")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(LUDEX_SUITES_EXE [==[$<TARGET_FILE:${exe}>]==])
set(LUDEX_SUITES_NAME [==[${exe}]==])
set(LUDEX_SUITES_DIR [==[${dir}]==])
set(LUDEX_SUITES_INCLUDE [==[${include_file}]==])
set(LUDEX_SUITES_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(LUDEX_SUITES_PROPERTIES [==[${properties}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/LudexTestSuitesList.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

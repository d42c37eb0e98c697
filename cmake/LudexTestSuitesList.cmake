# Run by ctest (see LudexTestSuites.cmake): adds one test per GoogleTest suite of LUDEX_SUITES_EXE.
set(_tests_file "${LUDEX_SUITES_DIR}/${LUDEX_SUITES_NAME}-tests.cmake")
set(_counts_file "${LUDEX_SUITES_DIR}/${LUDEX_SUITES_NAME}-counts.txt")

if(NOT EXISTS "${LUDEX_SUITES_EXE}")
  # Not built (a preset that builds only some executables): nothing to run.
  return()
endif()

# Listed again when the executable, its settings or this script changed.
if(NOT EXISTS "${_tests_file}" OR "${LUDEX_SUITES_EXE}" IS_NEWER_THAN "${_tests_file}"
   OR "${LUDEX_SUITES_INCLUDE}" IS_NEWER_THAN "${_tests_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_tests_file}")
  execute_process(
    COMMAND "${LUDEX_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${LUDEX_SUITES_WORKDIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    # A test that always fails, so a broken executable cannot pass unnoticed.
    file(WRITE "${_tests_file}"
      "add_test([==[${LUDEX_SUITES_NAME}/ListingFailed]==] \"${CMAKE_COMMAND}\" -E false)\n")
    message(WARNING "${LUDEX_SUITES_NAME} --gtest_list_tests failed (${_rc}): ${_errors}")
    include("${_tests_file}")
    return()
  endif()
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suite "")
  set(_count 0)
  set(_out "")
  set(_counts "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      if(_suite AND _count GREATER 0)
        string(APPEND _counts "${LUDEX_SUITES_NAME}/${_suite} ${_count}\n")
      endif()
      set(_suite "${CMAKE_MATCH_1}")
      set(_count 0)
      set(_name "${LUDEX_SUITES_NAME}/${_suite}")
      string(APPEND _out
        "add_test([==[${_name}]==] [==[${LUDEX_SUITES_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${LUDEX_SUITES_WORKDIR}]==] "
        "${LUDEX_SUITES_PROPERTIES})\n")
    elseif(_line MATCHES "^  [^ ]")
      math(EXPR _count "${_count} + 1")
    endif()
  endforeach()
  if(_suite AND _count GREATER 0)
    string(APPEND _counts "${LUDEX_SUITES_NAME}/${_suite} ${_count}\n")
  endif()
  file(WRITE "${_counts_file}" "${_counts}")
  file(WRITE "${_tests_file}" "${_out}")
endif()
include("${_tests_file}")

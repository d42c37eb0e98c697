# Compiler flags shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Fresh clones in other folders hit the same cache.
  set(_launcher_env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  if(LUDEX_FUZZ)
    # The coverage list changes the code but not the preprocessed source, which is all the cache
    # compares when its direct lookup misses: the list's text is hashed with every compile.
    list(APPEND _launcher_env CCACHE_EXTRAFILES=${CMAKE_SOURCE_DIR}/cmake/FuzzCoverageIgnore.txt)
  endif()
  set(_launcher ${CMAKE_COMMAND} -E env ${_launcher_env} ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
if(LUDEX_WERROR)
  add_compile_options(-Werror)
endif()
# Source locations in log reports are relative to the repository root.
file(RELATIVE_PATH _ludex_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/+$" "" _ludex_source_from_build "${_ludex_source_from_build}")
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/= -fmacro-prefix-map=${_ludex_source_from_build}/=)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-mcx16)
endif()
add_compile_definitions($<$<CONFIG:Debug>:LUDEX_DEBUG=1>)
# Binaries record only the shared libraries they use, whatever the compiler's default.
add_link_options(-Wl,--as-needed)
# lld links the engine's executables in a third of the time the default linker takes.
find_program(LUDEX_LLD ld.lld)
if(LUDEX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(LUDEX_SANITIZE)
  add_compile_options(-fsanitize=${LUDEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${LUDEX_SANITIZE})
  add_compile_definitions(LUDEX_SANITIZED=1)
  if(LUDEX_SANITIZE MATCHES "thread")
    add_compile_definitions(LUDEX_TSAN=1)
  endif()
  if(LUDEX_SANITIZE MATCHES "address")
    add_compile_definitions(LUDEX_ASAN=1)
    # Every test is a process of its own: a position-dependent executable starts without applying
    # the relocations the instrumented globals add, about half the start-up time.
    add_link_options(-no-pie)
  endif()
endif()

if(LUDEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz preset needs clang")
  endif()
  # clang 14's function-type check cannot emit its prologue for coroutines of explicitly
  # instantiated templates ("Cannot represent a difference across sections"); it stays off here.
  # The dynamic-type check (vptr) is off too: it cost a quarter of an engine batch's compile (39.4 against
  # 30.1 s) and never reported anything here; AddressSanitizer still catches objects used past their end.
  # So is the object-size check: AddressSanitizer reports the out-of-bounds accesses it looks for, and it
  # cost 15-19% of an engine batch's compile.
  # And the alignment check: x86-64 and arm64 load and store scalars at any alignment, and an aligned vector
  # access the compiler makes of a misaligned pointer faults, which fails the test that ran it; the check
  # cost 14% of an engine batch's compile (34.4 against 40.1 s).
  # The address checks are calls into the runtime rather than inline code: the same checks, 13% less
  # compile CPU an engine batch (60.0 against 69.1 s over three batches).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=function,vptr,object-size,alignment -fno-omit-frame-pointer
    -fsanitize-address-outline-instrumentation)
  # Coverage instrumentation goes on the engine's layers and the fuzz program (ludex_fuzz_coverage):
  # test sources are never fuzzed, and compiled without it they took 16% less CPU.
  # Coverage only where fuzz input steers the code; see the list. Its hash is on the command line so
  # that an edit to it recompiles (the launcher above makes the compiler cache miss too).
  set(_ludex_coverage_ignore ${CMAKE_SOURCE_DIR}/cmake/FuzzCoverageIgnore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ludex_coverage_ignore})
  file(MD5 ${_ludex_coverage_ignore} _ludex_coverage_ignore_hash)
  # Named from the build folder, so that the command line, and with it the compiler cache's key, is the
  # same in a clone in another folder.
  # Test sources without line tables: 13-18% less compile CPU a test batch; reports keep the engine's lines.
  set(LUDEX_TEST_DEBUG_OPTIONS -g0)
  set(LUDEX_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${_ludex_source_from_build}/cmake/FuzzCoverageIgnore.txt)
  add_compile_definitions(LUDEX_FUZZ_COVERAGE_LIST=${_ludex_coverage_ignore_hash})
  # Position-dependent executables only: a shared module cannot be one (clang warns of the unused flag).
  add_link_options(-fsanitize=address,undefined "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  # The same build runs the test suite: the instrumentation needs no libFuzzer outside the fuzz targets.
  add_compile_definitions(LUDEX_SANITIZED=1 LUDEX_ASAN=1)
  # Sources whose comparisons no input byte feeds keep their edge counters but lose the comparison
  # callbacks; see the list. Its globs become LUDEX_FUZZ_COMPARE_IGNORE, regular expressions matched
  # against each source's path from the repository root (the jumbo batches put them apart).
  set(_ludex_compare_ignore ${CMAKE_SOURCE_DIR}/cmake/FuzzCompareIgnore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ludex_compare_ignore})
  file(STRINGS ${_ludex_compare_ignore} _ludex_compare_globs REGEX "^[^#]")
  set(LUDEX_FUZZ_COMPARE_IGNORE "")
  foreach(glob IN LISTS _ludex_compare_globs)
    string(STRIP "${glob}" glob)
    if(glob STREQUAL "")
      continue()
    endif()
    string(REPLACE "." "\\." glob "${glob}")
    string(REPLACE "*" "[^/]*" glob "${glob}")
    list(APPEND LUDEX_FUZZ_COMPARE_IGNORE "^${glob}$")
  endforeach()
endif()

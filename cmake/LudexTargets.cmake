# Engine areas are OBJECT libraries so that objects holding only self-registering statics
# are always linked in. Sources are globbed; adding a file needs no edit here.

function(_ludex_glob_sources out)
  cmake_parse_arguments(G "" "" "FOLDERS;EXCLUDE;PATTERNS" ${ARGN})
  set(result "")
  foreach(folder IN LISTS G_FOLDERS)
    foreach(pattern IN LISTS G_PATTERNS)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/${pattern}")
      list(APPEND result ${found})
    endforeach()
  endforeach()
  list(FILTER result EXCLUDE REGEX "/(Tests|Fuzz)/")
  foreach(ex IN LISTS G_EXCLUDE)
    list(REMOVE_ITEM result "${CMAKE_SOURCE_DIR}/${ex}")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(ludex_engine_library name)
  cmake_parse_arguments(L "" "" "FOLDERS;EXCLUDE" ${ARGN})
  _ludex_glob_sources(srcs FOLDERS ${L_FOLDERS} EXCLUDE ${L_EXCLUDE} PATTERNS "*.cpp" "*.c")
  if(NOT srcs)
    return()
  endif()
  ludex_jumbo_batches(compiled ${name} ${srcs})
  add_library(${name} OBJECT ${compiled})
  ludex_fuzz_coverage(${name})
  target_link_libraries(${name} PUBLIC ludex_dependencies)
endfunction()

# Sources that compile on their own, outside the jumbo batches.
set(LUDEX_JUMBO_SKIP
  # Compiles the LZMA SDK's C source, macros and all.
  Runtime/Utilities/Compression/LzmaDecompressor.cpp
  # Compiles stb_image_resize's implementation, macros and all.
  Runtime/Graphics/Image/ImageResize.cpp
  # Needs the engine's log header, whose global LogType the other script-API tests hide behind the
  # managed LogType they bring into scope.
  Managed/LudexEngine.CoreModule/Tests/MathValueTypesTests.cpp
  # Names its type-tree describers after the value types they describe (Vector3f, Quaternionf...): with the
  # engine's value headers of other sources in scope the names resolve to the types.
  Runtime/Mono/SerializationBackend_DirectMemoryAccess/TypeTreeExecutors.cpp
  # Makes native textures for its images: the engine's Texture2D and the script API's share a name.
  Managed/LudexEngine.UI/Tests/UiMaskingTests.cpp
  # Makes native sprites and atlases for its images, whose names the script API's share.
  Managed/LudexEngine.UI/Tests/UiImageAtlasTests.cpp
  # Looks shaders up in the built-in shader list, whose native Shader the script API's shares a name with.
  Managed/LudexEngine.Networking/Tests/NetworkTransformVisualizerTests.cpp)

# True in OUT when the fuzz preset compiles the source REL (path from the repository root) without
# comparison tracing (cmake/FuzzCompareIgnore.txt).
function(ludex_fuzz_compare_ignored out rel)
  set(${out} FALSE PARENT_SCOPE)
  foreach(pattern IN LISTS LUDEX_FUZZ_COMPARE_IGNORE)
    if(rel MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(_ludex_no_compare_tracing -fno-sanitize-coverage=trace-cmp)

# Jumbo build: the sources of each area (Runtime/Jobs, Modules/Physics2D, Shell, ...; files in sub-folders
# go with their area) compile in batches of up to LUDEX_JUMBO_BATCH_SIZE files, split evenly. Each batch
# is a file in the build tree that includes its sources; areas of a few sources share batches. Sources
# listed in LUDEX_JUMBO_SKIP compile on their own. File-local names (static functions, anonymous
# namespaces) must be distinct within an area and among the small areas of a target.
# Sets OUT to the files to compile.
function(ludex_jumbo_batches out target)
  set(compiled "")
  set(areas "")
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(untraced FALSE)
    if(LUDEX_FUZZ)
      ludex_fuzz_compare_ignored(untraced "${rel}")
    endif()
    if(NOT LUDEX_JUMBO_BUILD OR rel IN_LIST LUDEX_JUMBO_SKIP)
      if(untraced)
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${_ludex_no_compare_tracing}")
      endif()
      list(APPEND compiled ${src})
      continue()
    endif()
    string(REGEX MATCH "^[^/]+/[^/]+/" area "${rel}")
    if(NOT area)
      string(REGEX MATCH "^[^/]+/" area "${rel}")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" area "${area}")
    get_filename_component(ext ${src} LAST_EXT)
    string(REPLACE "." "" ext "${ext}")
    # Sources compiled without comparison tracing make batches of their own, named so that the
    # area's patterns in cmake/FuzzCoverageIgnore.txt still match them.
    if(untraced)
      set(key "${area}${ext}_untraced")
    else()
      set(key "${area}${ext}")
    endif()
    if(NOT key IN_LIST areas)
      list(APPEND areas ${key})
      set(files_${key} "")
      set(ext_${key} ${ext})
      set(untraced_${key} ${untraced})
    endif()
    list(APPEND files_${key} ${src})
  endforeach()
  # Areas of LUDEX_JUMBO_SMALL_AREA sources or fewer share batches (each batch parses the common headers
  # once, which is most of a small batch's cost), but for managed code and the fuzz build's engine (its
  # coverage patterns select batches by area).
  set(small_keys "")
  if(LUDEX_JUMBO_SMALL_AREA GREATER 0 AND (NOT LUDEX_FUZZ OR target MATCHES "Tests$"))
    foreach(key IN LISTS areas)
      list(LENGTH files_${key} count)
      # Managed code, a source that brings a namespace in at file scope and one that compiles a library's C
      # sources in (their macros) would reach the sources after it (System::Object beside the engine's Object).
      if(count LESS_EQUAL LUDEX_JUMBO_SMALL_AREA AND NOT untraced_${key} AND NOT key MATCHES "^Managed_")
        set(scoped "")
        foreach(src IN LISTS files_${key})
          file(STRINGS ${src} found REGEX "^(using namespace|#include <.*\\.c>)" LIMIT_COUNT 1)
          list(APPEND scoped ${found})
        endforeach()
        if(NOT scoped)
          list(APPEND small_keys ${key})
        endif()
      endif()
    endforeach()
    list(SORT small_keys)
    foreach(key IN LISTS small_keys)
      list(REMOVE_ITEM areas ${key})
      set(shared "small${ext_${key}}")
      if(NOT shared IN_LIST areas)
        list(APPEND areas ${shared})
        set(files_${shared} "")
        set(ext_${shared} ${ext_${key}})
        set(untraced_${shared} FALSE)
        set(sorted_${shared} TRUE)
      endif()
      list(SORT files_${key})
      list(APPEND files_${shared} ${files_${key}})
    endforeach()
  endif()
  foreach(key IN LISTS areas)
    set(files ${files_${key}})
    # A shared batch keeps its areas together, in the order of their names.
    if(NOT sorted_${key})
      list(SORT files)
    endif()
    list(LENGTH files count)
    math(EXPR batches "(${count} + ${LUDEX_JUMBO_BATCH_SIZE} - 1) / ${LUDEX_JUMBO_BATCH_SIZE}")
    set(index 0)
    foreach(src IN LISTS files)
      math(EXPR batch "${index} * ${batches} / ${count}")
      string(APPEND content_${batch} "#include \"${src}\"\n")
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR last "${batches} - 1")
    foreach(batch RANGE ${last})
      set(file "${CMAKE_BINARY_DIR}/Jumbo/${target}_${key}_${batch}.${ext_${key}}")
      # Written only when its list changes, so a configure run rebuilds nothing by itself.
      file(CONFIGURE OUTPUT "${file}" CONTENT "${content_${batch}}" @ONLY)
      if(untraced_${key})
        set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${_ludex_no_compare_tracing}")
      endif()
      list(APPEND compiled "${file}")
      unset(content_${batch})
    endforeach()
  endforeach()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# Shared test support (GoogleTest main, log capture) lives in Testing/.
#
# Tests that start threads build into <Top>ThreadedTests, labelled "threaded" (the tsan pass runs that
# label): a test file is threaded when its name says "Concurrent" or it defines a test suite whose name
# does (TEST(FooConcurrent, ...), TEST_F(BarConcurrent, ...)). The rest build into <Top>Tests; with
# LUDEX_TEST_THREAD_GUARD a guard there fails any test that starts a thread itself (it finds threaded
# tests still in the wrong file). LUDEX_TESTS=threaded builds only the threaded ones.
# The targets "tests" and "threaded-tests" build the test executables of the configuration.
function(ludex_test_executables)
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/Testing/*.cpp")
  add_library(ludex_test_support OBJECT ${support})
  # The one source told the folders (LudexTestPaths.h names paths relative to them).
  set_property(SOURCE "${CMAKE_SOURCE_DIR}/Testing/TestPaths.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    "LUDEX_TEST_BUILD_ROOT=\"${CMAKE_BINARY_DIR}\"" "LUDEX_TEST_SOURCE_ROOT=\"${CMAKE_SOURCE_DIR}\"")
  ludex_test_code_options(ludex_test_support)
  target_link_libraries(ludex_test_support PUBLIC ludex_engine GTest::gtest GTest::gmock PkgConfig::MICROHTTPD)
  # The loopback HTTPS tests' certificates, made when the tests build (never committed).
  set(test_certs "${CMAKE_BINARY_DIR}/test-certs")
  add_custom_command(OUTPUT "${test_certs}/ca.pem"
    COMMAND "${CMAKE_SOURCE_DIR}/Tools/TestCerts/make-test-certs" "${test_certs}"
    DEPENDS "${CMAKE_SOURCE_DIR}/Tools/TestCerts/make-test-certs"
    COMMENT "Making the test certificates")
  add_custom_target(ludex_test_certs DEPENDS "${test_certs}/ca.pem")
  add_dependencies(ludex_test_support ludex_test_certs)
  # The socket guard again, as a library the tests preload into the programs they run. Each test executable
  # depends on it (_ludex_test_executable): a dependency of the support library, which only compiles objects,
  # orders its compiles alone, and an executable built by itself would come without the guard.
  add_library(ludex-socket-guard SHARED "${CMAKE_SOURCE_DIR}/Testing/LoopbackSocketGuard.cpp")
  target_include_directories(ludex-socket-guard PRIVATE "${CMAKE_SOURCE_DIR}")
  if(LUDEX_TEST_PCH)
    target_precompile_headers(ludex_test_support PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>
      <memory> <functional> <algorithm> <map> <cstring> <cstdint>)
  endif()
  if(LUDEX_TEST_THREAD_GUARD)
    add_library(ludex_test_thread_guard OBJECT "${CMAKE_SOURCE_DIR}/Testing/ThreadGuard/ThreadStartGuard.cpp")
    ludex_test_code_options(ludex_test_thread_guard)
    target_link_libraries(ludex_test_thread_guard PUBLIC GTest::gtest)
  endif()
  add_custom_target(tests)
  add_custom_target(threaded-tests)
  foreach(top IN LISTS ARGN)
    # Tests/ folders at any depth (Runtime/Core/Containers/Tests as well as Runtime/Math/Tests).
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${top}/*.cpp")
    list(FILTER tests INCLUDE REGEX "/Tests/[^/]+\\.cpp$")
    set(threaded "")
    set(plain "")
    set(helpers "")
    foreach(src IN LISTS tests)
      get_filename_component(file_name ${src} NAME)
      file(STRINGS ${src} defines_tests LIMIT_COUNT 1 REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?\\(")
      set(hits "")
      if(NOT file_name MATCHES "Concurrent")
        file(STRINGS ${src} hits LIMIT_COUNT 1 REGEX "TEST(_F|_P)?\\([ \t]*[A-Za-z0-9_]*Concurrent")
      endif()
      if(NOT defines_tests)
        # Fixtures and test objects shared by the area's test files: linked into both executables.
        list(APPEND helpers ${src})
      elseif(file_name MATCHES "Concurrent" OR hits)
        list(APPEND threaded ${src})
      else()
        list(APPEND plain ${src})
      endif()
    endforeach()
    # Which executable a file goes to depends on its content: an edit re-runs the configure step.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tests})
    set(helper_library "")
    if(helpers)
      set(helper_library ${top}TestHelpers)
      ludex_jumbo_batches(helper_sources ${helper_library} ${helpers})
      add_library(${helper_library} OBJECT ${helper_sources})
      ludex_jumbo_test_options(${helper_library})
      ludex_test_code_options(${helper_library})
      ludex_test_precompiled_headers(${helper_library})
      target_link_libraries(${helper_library} PUBLIC ludex_test_support ludex_engine GTest::gtest GTest::gmock)
      if(TARGET ludex_tools)
        target_link_libraries(${helper_library} PUBLIC ludex_tools)
      endif()
    endif()
    if(threaded)
      _ludex_test_executable(${top}ThreadedTests threaded ${threaded})
      target_link_libraries(${top}ThreadedTests PRIVATE ${helper_library})
    endif()
    if(plain AND NOT LUDEX_TESTS STREQUAL "threaded")
      _ludex_test_executable(${top}Tests "" ${plain})
      target_link_libraries(${top}Tests PRIVATE ${helper_library})
      if(LUDEX_TEST_THREAD_GUARD)
        target_link_libraries(${top}Tests PRIVATE ludex_test_thread_guard)
      endif()
    endif()
  endforeach()
endfunction()

# In a batch every test file is an included file, so GCC would warn about each test class derived
# from a fixture in an anonymous namespace, as it does for such classes in headers.
function(ludex_jumbo_test_options target)
  if(LUDEX_JUMBO_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# In the fuzz build, the coverage instrumentation libFuzzer steers by (LUDEX_FUZZ_COVERAGE_OPTIONS).
function(ludex_fuzz_coverage target)
  if(LUDEX_FUZZ)
    target_compile_options(${target} PRIVATE ${LUDEX_FUZZ_COVERAGE_OPTIONS})
  endif()
endfunction()

# Test code is optimised less than the engine it tests (-O1 instead of -O2: about 30% less compile
# time for test sources, the engine's code unchanged). Every test target gets the same flags, so that
# the precompiled header below serves them all.
function(ludex_test_code_options target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE ${LUDEX_TEST_CODE_FLAGS} ${LUDEX_TEST_DEBUG_OPTIONS})
  endif()
endfunction()

# Test sources parse GoogleTest, GoogleMock and the standard library once per build: every test
# target uses the test support library's precompiled header (one file instead of one per target).
function(ludex_test_precompiled_headers target)
  if(LUDEX_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM ludex_test_support)
  endif()
endfunction()

function(_ludex_test_executable exe label)
  ludex_jumbo_batches(sources ${exe} ${ARGN})
  add_executable(${exe} ${sources})
  ludex_jumbo_test_options(${exe})
  ludex_test_code_options(${exe})
  target_link_libraries(${exe} PRIVATE ludex_test_support ludex_engine GTest::gtest GTest::gmock)
  add_dependencies(${exe} ludex-socket-guard)
  ludex_test_precompiled_headers(${exe})
  if(TARGET ludex_tools)
    target_link_libraries(${exe} PRIVATE ludex_tools)
  endif()
  if(label)
    add_dependencies(threaded-tests ${exe})
  endif()
  add_dependencies(tests ${exe})
  ludex_add_test_suites(${exe} TIMEOUT 900 LABEL "${label}" ENVIRONMENT "LUDEX_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

function(ludex_benchmarks)
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
  add_custom_target(benchmarks)
  foreach(src IN LISTS benches)
    get_filename_component(stem ${src} NAME_WE)
    set(exe bench_${stem})
    # Built on request (`--target benchmarks` or one `bench_<Name>`); the standalone check keeps the
    # sources compiling.
    add_executable(${exe} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${exe} PRIVATE ludex_engine benchmark::benchmark)
    if(stem MATCHES "^WebRequest")
      # Benchmarks of web requests talk to the loopback server of the tests.
      target_sources(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/Testing/LoopbackHttpServer.cpp")
      target_link_libraries(${exe} PRIVATE PkgConfig::MICROHTTPD)
    endif()
    if(TARGET ludex_tools)
      target_link_libraries(${exe} PRIVATE ludex_tools)
    endif()
    add_dependencies(benchmarks ${exe})
  endforeach()
endfunction()

# Each Fuzz/<Name>.cpp defines LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize). All of them
# link into one program, ludex-fuzz, each with its entry points renamed after it (one link of the engine
# instead of one a target); fuzz_<Name> is a link to the program that runs that target.
function(ludex_fuzz_targets)
  add_custom_target(fuzzers)
  set(stems "")
  set(sources "")
  foreach(top IN LISTS ARGN)
    file(GLOB_RECURSE targets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${top}/*.cpp")
    list(FILTER targets INCLUDE REGEX "/Fuzz/[^/]+\\.cpp$")
    foreach(src IN LISTS targets)
      get_filename_component(stem ${src} NAME_WE)
      if(stem IN_LIST stems)
        message(FATAL_ERROR "Two fuzz targets are named ${stem}: fuzz_${stem} must name one")
      endif()
      list(APPEND stems ${stem})
      list(APPEND sources ${src})
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS
        "LLVMFuzzerTestOneInput=LudexFuzzRun_${stem};LLVMFuzzerInitialize=LudexFuzzStart_${stem}")
    endforeach()
  endforeach()
  list(SORT stems)
  set(declarations "")
  set(rows "")
  foreach(stem IN LISTS stems)
    string(APPEND declarations "extern \"C\" int LudexFuzzRun_${stem}(const uint8_t*, size_t);\n"
      "extern \"C\" __attribute__((weak)) int LudexFuzzStart_${stem}(int*, char***);\n")
    string(APPEND rows "    {\"${stem}\", &LudexFuzzRun_${stem}, &LudexFuzzStart_${stem}},\n")
  endforeach()
  list(LENGTH stems count)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/FuzzTargetTable.cpp CONTENT "// Generated by cmake/LudexTargets.cmake.
#include \"Testing/Fuzz/FuzzTargetTable.h\"

@declarations@
const FuzzTarget kFuzzTargets[] = {
@rows@};
const size_t kFuzzTargetCount = @count@;
" @ONLY)
  add_executable(ludex-fuzz ${sources} ${CMAKE_SOURCE_DIR}/Testing/Fuzz/FuzzTargetMain.cpp
    ${CMAKE_SOURCE_DIR}/Testing/Fuzz/FuzzTargetProcess.cpp ${CMAKE_BINARY_DIR}/generated/FuzzTargetTable.cpp)
  ludex_fuzz_coverage(ludex-fuzz)
  target_link_libraries(ludex-fuzz PRIVATE ludex_engine -fsanitize=fuzzer)
  if(TARGET ludex_tools)
    target_link_libraries(ludex-fuzz PRIVATE ludex_tools)
  endif()
  foreach(stem IN LISTS stems)
    add_custom_command(TARGET ludex-fuzz POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ludex-fuzz fuzz_${stem}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  endforeach()
  add_dependencies(fuzzers ludex-fuzz)
endfunction()

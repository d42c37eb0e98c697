# One OBJECT library per layer of the layer map in docs/layers.md (ludex_layer_<name>), each linked to the
# layer below it. The layer of a source comes from the map itself, through Tools/Layers/check-layers.
# NAME is an INTERFACE target over all of them: executables that link it get every layer's objects.
#
# Link checks: for each layer L, ludex_link_check_<name> links a trivial main with the objects of L
# and of every layer below it, and nothing above, so a call from L into a higher layer (through a
# forward declaration, which the include check cannot see) is an undefined reference. They build in
# the default target; LUDEX_LINK_CHECKS turns them off.
include(CheckLinkerFlag)

function(ludex_layer_libraries name)
  cmake_parse_arguments(L "" "" "FOLDERS;EXCLUDE" ${ARGN})
  _ludex_glob_sources(srcs FOLDERS ${L_FOLDERS} EXCLUDE ${L_EXCLUDE} PATTERNS "*.cpp" "*.c")
  set(dir ${CMAKE_BINARY_DIR}/Layers)
  string(REPLACE ";" "\n" listing "${srcs}")
  file(CONFIGURE OUTPUT ${dir}/${name}-sources.txt CONTENT "${listing}\n" @ONLY)
  set(tool ${CMAKE_SOURCE_DIR}/Tools/Layers/check-layers)
  execute_process(COMMAND python3 ${tool} --root ${CMAKE_SOURCE_DIR}
      --assign ${dir}/${name}-sources.txt ${dir}/${name}-layers.cmake
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Every engine source must be in a layer of the map in docs/layers.md")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/layers.md ${tool})
  include(${dir}/${name}-layers.cmake)

  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ludex_dependencies)
  set(below "")
  set(layers "")
  foreach(layer IN LISTS LUDEX_LAYERS)
    if(NOT LUDEX_LAYER_SOURCES_${layer})
      continue()
    endif()
    set(target ludex_layer_${layer})
    ludex_jumbo_batches(compiled ${target} ${LUDEX_LAYER_SOURCES_${layer}})
    add_library(${target} OBJECT ${compiled})
    ludex_fuzz_coverage(${target})
    target_link_libraries(${target} PUBLIC ludex_dependencies ${below})
    # Objects first: libraries linked as needed must come after the objects that use them.
    target_link_libraries(${name} INTERFACE $<TARGET_OBJECTS:${target}> ${target})
    set(below ${target})
    list(APPEND layers ${layer})
  endforeach()
  set(LUDEX_LAYER_NAMES ${layers} PARENT_SCOPE)
endfunction()

# Call once every layer library has its sources (generated ones included).
function(ludex_link_checks)
  if(NOT LUDEX_LINK_CHECKS)
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/Layers/LinkCheckMain.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n" @ONLY)
  add_library(ludex_link_check_main OBJECT ${main})
  # Only the link matters: a fast linker, and no debug sections to copy.
  check_linker_flag(CXX -fuse-ld=lld LUDEX_HAVE_LLD)
  check_linker_flag(CXX -fuse-ld=gold LUDEX_HAVE_GOLD)
  set(options -Wl,--strip-debug)
  if(LUDEX_HAVE_LLD)
    list(APPEND options -fuse-ld=lld -Wl,--threads=2)
  elseif(LUDEX_HAVE_GOLD)
    list(APPEND options -fuse-ld=gold)
  endif()
  add_custom_target(link-checks)
  set(objects "")
  foreach(layer IN LISTS LUDEX_LAYER_NAMES)
    list(APPEND objects $<TARGET_OBJECTS:ludex_layer_${layer}>)
    if(layer IN_LIST LUDEX_LINK_CHECK_PENDING)
      continue()
    endif()
    set(exe ludex_link_check_${layer})
    add_executable(${exe} $<TARGET_OBJECTS:ludex_link_check_main>)
    set_target_properties(${exe} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${exe} PRIVATE ${objects} ludex_dependencies)
    target_link_options(${exe} PRIVATE ${options})
    add_dependencies(link-checks ${exe})
  endforeach()
endfunction()

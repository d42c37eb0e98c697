# Generated scripting-class units: one per module table in Tools/ScriptingClasses, and one unit that
# registers the modules' proxies in the batch order of Tools/ScriptingClasses/Batches.tsv, written
# into the build tree ("artifacts/iOS/codegenerator/...") and compiled into the target. The placeholder
# managed classes of each table compile into STUBS when given (managed code sits above the records).
function(ludex_scripting_class_tables target)
  cmake_parse_arguments(T "" "STUBS" "" ${ARGN})
  if(NOT T_STUBS)
    set(T_STUBS ${target})
  endif()
  set(tables ${CMAKE_SOURCE_DIR}/Tools/ScriptingClasses)
  set(generator ${tables}/generate-scripting-classes)
  set(batches ${tables}/Batches.tsv)
  set(out ${CMAKE_BINARY_DIR}/generated)
  set(dir ${out}/artifacts/iOS/codegenerator)
  target_include_directories(${target} PUBLIC ${out})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${batches})

  # The modules: every name after the batch number of each "batch" row.
  set(modules)
  file(STRINGS ${batches} rows REGEX "^batch\t")
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" cells "${row}")
    list(SUBLIST cells 2 -1 names)
    list(APPEND modules ${names})
  endforeach()

  set(module_tables)
  foreach(module IN LISTS modules)
    set(table ${tables}/${module}.tsv)
    list(APPEND module_tables ${table})
    set(managed ${CMAKE_SOURCE_DIR}/Managed/LudexEngine.${module}Module)
    file(GLOB managed_sources CONFIGURE_DEPENDS ${managed}/*.cpp ${managed}/*.h)
    set(outputs ${dir}/${module}ScriptingClasses.h ${dir}/${module}ScriptingProxies.h
      ${dir}/${module}ScriptingClasses.cpp ${dir}/${module}ScriptingStubs.cpp)
    add_custom_command(OUTPUT ${outputs}
      COMMAND python3 ${generator} ${table} ${out} ${managed}
      DEPENDS ${generator} ${table} ${managed_sources}
      COMMENT "Generating the ${module} scripting classes"
      VERBATIM)
    list(POP_BACK outputs stubs)
    target_sources(${target} PRIVATE ${outputs})
    target_sources(${T_STUBS} PRIVATE ${stubs})
  endforeach()

  set(outputs ${dir}/ScriptingClassBatches.h ${dir}/ScriptingClassBatches.cpp)
  add_custom_command(OUTPUT ${outputs}
    COMMAND python3 ${generator} --batches ${batches} ${out}
    DEPENDS ${generator} ${batches} ${module_tables}
    COMMENT "Generating the scripting-class batches"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
endfunction()

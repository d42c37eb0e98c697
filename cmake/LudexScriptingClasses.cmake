# Generated scripting-class units: one per module table in Tools/ScriptingClasses, written into
# the build tree ("artifacts/iOS/codegenerator/...") and compiled into the target.
function(ludex_scripting_class_tables target)
  set(generator ${CMAKE_SOURCE_DIR}/Tools/ScriptingClasses/generate-scripting-classes)
  set(out ${CMAKE_BINARY_DIR}/generated)
  target_include_directories(${target} PUBLIC ${out})
  foreach(module IN LISTS ARGN)
    set(table ${CMAKE_SOURCE_DIR}/Tools/ScriptingClasses/${module}.tsv)
    set(managed ${CMAKE_SOURCE_DIR}/Managed/LudexEngine.${module}Module)
    file(GLOB managed_sources CONFIGURE_DEPENDS ${managed}/*.cpp ${managed}/*.h)
    set(dir ${out}/artifacts/iOS/codegenerator)
    set(outputs ${dir}/${module}ScriptingClasses.h ${dir}/${module}ScriptingProxies.h
      ${dir}/${module}ScriptingClasses.cpp ${dir}/${module}ScriptingStubs.cpp)
    add_custom_command(OUTPUT ${outputs}
      COMMAND python3 ${generator} ${table} ${out} ${managed}
      DEPENDS ${generator} ${table} ${managed_sources}
      COMMENT "Generating the ${module} scripting classes"
      VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
  endforeach()
endfunction()

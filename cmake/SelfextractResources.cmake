# selfextract_resources(TARGET SCRIPT [SEARCH DIR...] [DEPENDS FILE...])
#
# Gives TARGET the resources that the resource script SCRIPT describes. For
# Windows, windres compiles the script; for the emulated device, rcgen
# generates the program's resource table from it. Files that the script
# names are looked up in its folder, then in each SEARCH folder; DEPENDS
# lists those that the build makes, so they are made first and a change
# rebuilds the resources.
function(selfextract_resources target script)
  cmake_parse_arguments(ARG "" "" "SEARCH;DEPENDS" ${ARGN})
  get_filename_component(script ${script} ABSOLUTE)
  get_filename_component(script_dir ${script} DIRECTORY)
  get_filename_component(name ${script} NAME_WE)
  file(GLOB icons ${script_dir}/*.ico)
  if(WIN32)
    target_sources(${target} PRIVATE ${script} ${ARG_DEPENDS})
    set_source_files_properties(${script} PROPERTIES
      INCLUDE_DIRECTORIES "${script_dir};${ARG_SEARCH}"
      OBJECT_DEPENDS "${icons};${ARG_DEPENDS}")
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
    set(search)
    foreach(dir ${ARG_SEARCH})
      list(APPEND search -I ${dir})
    endforeach()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${SELFEXTRACT_RCGEN} ${search} ${script} -o ${out}
      DEPENDS ${SELFEXTRACT_RCGEN} ${script} ${icons} ${ARG_DEPENDS}
      COMMENT "Generating the resource table of ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
    if(TARGET host_tools)
      add_dependencies(${target} host_tools)
    endif()
    # Embedded files are read by the assembler, which reports no
    # dependencies of its own. The table is the Win32 layer's, so it alone
    # of the program's sources sees that layer's inside.
    get_filename_component(program_dir ${script_dir} DIRECTORY)
    set_source_files_properties(${out} PROPERTIES
      OBJECT_DEPENDS "${ARG_DEPENDS}"
      INCLUDE_DIRECTORIES "${program_dir};$<TARGET_PROPERTY:selfextract_win32_internal,INTERFACE_INCLUDE_DIRECTORIES>")
  endif()
endfunction()

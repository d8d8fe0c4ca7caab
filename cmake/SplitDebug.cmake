# Device programs travel inside every package and stay on every device, so
# they are linked into small files: unused sections are left out, and after
# linking the debug information moves to a file of its own beside the
# delivered program, which names it in a debug link for debuggers and
# symbolizers.
# The toolchain's own objcopy: the host's does not read a cross build's
# files.
if(CMAKE_OBJCOPY)
  set(SELFEXTRACT_OBJCOPY ${CMAKE_OBJCOPY})
else()
  find_program(SELFEXTRACT_OBJCOPY NAMES objcopy)
endif()

# selfextract_split_debug(TARGET DEBUG_FILE): links TARGET without unused
# sections and moves its debug information and symbols into DEBUG_FILE
# after each link. Debug builds (and so the sanitizer builds) keep the
# symbol table in the program, so that reports from a copy on a device
# still name functions.
function(selfextract_split_debug target debug_file)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(NOT SELFEXTRACT_OBJCOPY)
    return()
  endif()
  get_filename_component(debug_dir ${debug_file} DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_dir}
    COMMAND ${SELFEXTRACT_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            ${debug_file}
    COMMAND ${SELFEXTRACT_OBJCOPY}
            $<IF:$<CONFIG:Debug>,--strip-debug,--strip-all>
            --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

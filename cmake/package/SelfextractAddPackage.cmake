# selfextract_add_package(): makes an install package at build time from a
# project's own targets, files and folders, with the installed sfxpack.
#
#   selfextract_add_package(<name>
#     OUTPUT <file>
#     ENTRIES <target-or-file-or-folder/>=<device-path> ...
#     [DELETE <device-path> ...]
#     [PREVIOUS <package-file-or-target> ...]
#     [STUB <file> | TARGET device|windows-x64|windows-x86]
#     [ROOT <text>])
#
# <name> becomes a target that is part of `all`. An entry's left side is a
# target of the project (its file is packed), a file, a generator
# expression that names one ($<TARGET_FILE:app>), or a folder written with
# a trailing / whose device path ends with \ (every file below it);
# relative paths are taken from the calling CMakeLists.txt's folder, a
# relative OUTPUT from its build folder. Device paths may be written with
# / for \. The package is made again when anything it is made from
# changes: an entry's file, a file added to or removed from a folder, the
# stub, a PREVIOUS package, sfxpack itself; and only then.
# The target's SELFEXTRACT_OUTPUT property holds the package's path.

function(selfextract_add_package name)
  set(where "selfextract_add_package(${name})")
  set(depends "")
  set(options "")
  set(keyword "")
  set(entry_count 0)
  # The entries go to sfxpack in a manifest, which no shell and no command
  # line limit comes between. A folder's files are listed in it as
  # comments, so that adding or removing one changes the manifest, and
  # with it the package.
  set(manifest_text "# ${where}\n")
  set(delete_text "")
  # Each argument is read as given (ARGVn), never through a list: a device
  # path that ends with \ would hide the list's next ; and run two entries
  # together.
  if(ARGC LESS 2)
    message(FATAL_ERROR "${where}: no OUTPUT file and no ENTRIES")
  endif()
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    set(value "${ARGV${i}}")
    if(value MATCHES "^(OUTPUT|STUB|TARGET|ROOT|ENTRIES|DELETE|PREVIOUS)$")
      set(keyword "${value}")
      if(keyword MATCHES "^(OUTPUT|STUB|TARGET|ROOT)$" AND DEFINED arg_${keyword})
        message(FATAL_ERROR "${where}: ${keyword} given twice")
      endif()
      continue()
    endif()
    if(value MATCHES "[\t\n\r]")
      message(FATAL_ERROR "${where}: '${value}' holds a tab or a line break")
    endif()

    if(keyword MATCHES "^(OUTPUT|STUB|TARGET|ROOT)$")
      set(arg_${keyword} "${value}")
      set(keyword "")

    elseif(keyword STREQUAL "ENTRIES")
      math(EXPR entry_count "${entry_count} + 1")
      # SOURCE=DEVICEPATH, split before the device path's first \ or /.
      string(FIND "${value}" "=\\" backslash)
      string(FIND "${value}" "=/" slash)
      set(split ${backslash})
      if(split EQUAL -1 OR (slash GREATER -1 AND slash LESS split))
        set(split ${slash})
      endif()
      if(split LESS 1)
        message(FATAL_ERROR "${where}: entry '${value}' is not SOURCE=DEVICEPATH "
                            "with a device path that begins with \\ or /")
      endif()
      string(SUBSTRING "${value}" 0 ${split} source)
      math(EXPR split "${split} + 1")
      string(SUBSTRING "${value}" ${split} -1 device_path)
      string(REPLACE "/" "\\" device_path "${device_path}")
      if(source MATCHES "^\\$<")
        # A generator expression for a file, such as $<TARGET_FILE:app>.
        string(APPEND manifest_text "${source}\t${device_path}\n")
        list(APPEND depends "${source}")
      elseif(TARGET "${source}")
        if(device_path MATCHES "\\\\$")
          message(FATAL_ERROR "${where}: entry '${value}': the target ${source} "
                              "is one file; its device path may not end with \\")
        endif()
        string(APPEND manifest_text "$<TARGET_FILE:${source}>\t${device_path}\n")
        list(APPEND depends "${source}")
      elseif(source MATCHES "/$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                   NORMALIZE OUTPUT_VARIABLE folder)
        if(NOT IS_DIRECTORY "${folder}")
          message(FATAL_ERROR "${where}: entry '${value}': ${folder} is not a folder")
        endif()
        if(NOT device_path MATCHES "\\\\$")
          message(FATAL_ERROR "${where}: entry '${value}': a folder's device path "
                              "ends with \\ (or /)")
        endif()
        file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS
             "${folder}*")
        list(SORT files)
        string(APPEND manifest_text "${folder}\t${device_path}\n")
        foreach(file IN LISTS files)
          if(file MATCHES "[\n\r]")
            message(FATAL_ERROR "${where}: a file in ${folder} has a line break "
                                "in its name")
          endif()
          string(APPEND manifest_text "#\t${file}\n")
        endforeach()
        list(APPEND depends ${files})
      else()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                   NORMALIZE OUTPUT_VARIABLE file)
        if(IS_DIRECTORY "${file}")
          message(FATAL_ERROR "${where}: entry '${value}': ${file} is a folder; "
                              "write it with a trailing / and a device path "
                              "ending with \\")
        endif()
        string(APPEND manifest_text "${file}\t${device_path}\n")
        list(APPEND depends "${file}")
      endif()

    elseif(keyword STREQUAL "DELETE")
      string(REPLACE "/" "\\" value "${value}")
      string(APPEND delete_text "delete\t${value}\n")

    elseif(keyword STREQUAL "PREVIOUS")
      # A package file, or the target of an earlier selfextract_add_package().
      if(TARGET "${value}")
        get_target_property(file "${value}" SELFEXTRACT_OUTPUT)
        if(NOT file)
          message(FATAL_ERROR "${where}: PREVIOUS ${value} is a target that "
                              "selfextract_add_package() did not make")
        endif()
        list(APPEND depends "${value}")
      else()
        cmake_path(ABSOLUTE_PATH value BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                   NORMALIZE OUTPUT_VARIABLE file)
      endif()
      list(APPEND options --previous "${file}")
      list(APPEND depends "${file}")

    else()
      message(FATAL_ERROR "${where}: unexpected argument '${value}'")
    endif()
  endforeach()

  if(NOT DEFINED arg_OUTPUT)
    message(FATAL_ERROR "${where}: no OUTPUT file")
  endif()
  if(entry_count EQUAL 0)
    message(FATAL_ERROR "${where}: no ENTRIES")
  endif()
  if(DEFINED arg_STUB AND DEFINED arg_TARGET)
    message(FATAL_ERROR "${where}: STUB and TARGET both choose the stub: give one")
  endif()
  if(NOT TARGET selfextract::sfxpack)
    message(FATAL_ERROR "${where}: find_package(selfextract) first")
  endif()
  string(APPEND manifest_text "${delete_text}")

  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE output)
  list(APPEND depends "$<TARGET_FILE:selfextract::sfxpack>")
  if(DEFINED arg_STUB)
    cmake_path(ABSOLUTE_PATH arg_STUB BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               NORMALIZE OUTPUT_VARIABLE stub)
  else()
    if(NOT DEFINED arg_TARGET)
      set(arg_TARGET device)
    endif()
    if(NOT arg_TARGET MATCHES "^(device|windows-x64|windows-x86)$")
      message(FATAL_ERROR "${where}: unknown TARGET ${arg_TARGET} "
                          "(one of device, windows-x64, windows-x86)")
    endif()
    string(REPLACE "-" "_" stub_target "selfextract::stub_${arg_TARGET}")
    if(NOT TARGET ${stub_target})
      message(FATAL_ERROR "${where}: the ${arg_TARGET} stub is not installed "
                          "with selfextract (installed: ${selfextract_STUB_TARGETS})")
    endif()
    set(stub "$<TARGET_FILE:${stub_target}>")
  endif()
  list(APPEND depends "${stub}")
  # Given last and on its own, not in a list: a trailing \ there would hide
  # the list's next ;.
  set(root "\\")
  if(DEFINED arg_ROOT)
    string(REPLACE "/" "\\" root "${arg_ROOT}")
  endif()

  # Written only when its text changes, so that an unchanged project does
  # not make the package again.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}.selfextract")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(manifest "${work}/$<CONFIG>.manifest")
  else()
    set(manifest "${work}/manifest")
  endif()
  file(GENERATE OUTPUT "${manifest}" CONTENT "${manifest_text}")

  cmake_path(GET output PARENT_PATH output_folder)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_folder}"
    COMMAND selfextract::sfxpack create --output "${output}"
            --manifest "${manifest}" --stub "${stub}" ${options}
            --root "${root}"
    DEPENDS ${depends} "${manifest}"
    COMMENT "Making the install package ${output}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
  set_target_properties(${name} PROPERTIES SELFEXTRACT_OUTPUT "${output}")
endfunction()

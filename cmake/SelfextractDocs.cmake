# The man pages and bash completions of sfxpack and cedevice, made by
# helpdoc from the tools' own --help texts and docs/man/TOOL.in.
set(SFXPACK_COMMANDS create list verify extract cat remover diff)
set(CEDEVICE_COMMANDS init run install compare)

set(_docs_man ${CMAKE_BINARY_DIR}/man)
set(_docs_completion ${CMAKE_BINARY_DIR}/completion)
file(MAKE_DIRECTORY ${_docs_man} ${_docs_completion})
set(SELFEXTRACT_MAN_PAGES)
set(_docs_outputs)
foreach(tool sfxpack cedevice)
  string(TOUPPER ${tool} upper)
  string(REPLACE ";" "," commands "${${upper}_COMMANDS}")
  set(extra ${PROJECT_SOURCE_DIR}/docs/man/${tool}.in)
  set(page ${_docs_man}/${tool}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND helpdoc man --program $<TARGET_FILE:${tool}> --name ${tool}
            --commands ${commands} --version ${PROJECT_VERSION}
            --date ${SELFEXTRACT_RELEASE_DATE} --extra ${extra} -o ${page}
    DEPENDS helpdoc ${tool} ${extra}
    COMMENT "Writing the man page ${tool}(1)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${page}.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    VERBATIM)
  add_custom_command(
    OUTPUT ${_docs_completion}/${tool}
    COMMAND helpdoc bash --program $<TARGET_FILE:${tool}> --name ${tool}
            --commands ${commands} -o ${_docs_completion}/${tool}
    DEPENDS helpdoc ${tool}
    COMMENT "Writing the bash completion of ${tool}"
    VERBATIM)
  list(APPEND SELFEXTRACT_MAN_PAGES ${page})
  list(APPEND _docs_outputs ${page}.gz ${_docs_completion}/${tool})
  install(FILES ${page}.gz DESTINATION share/man/man1)
  install(FILES ${_docs_completion}/${tool}
          DESTINATION share/bash-completion/completions)
endforeach()
add_custom_target(docs ALL DEPENDS ${_docs_outputs})

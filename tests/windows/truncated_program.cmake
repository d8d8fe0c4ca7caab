# peview on cuts of a program file (each byte of the headers up to the
# data directories, every 8th byte of the section table, then every 2039th
# byte): it lists or refuses with a message, and never crashes.
# cmake -DFILE=.. -DPEVIEW=.. -DWORK=DIR -P truncated_program.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(SIZE ${FILE} size)
set(cuts)
foreach(n RANGE 0 400)
  list(APPEND cuts ${n})
endforeach()
foreach(n RANGE 408 1024 8)
  list(APPEND cuts ${n})
endforeach()
foreach(n RANGE 1025 ${size} 2039)
  list(APPEND cuts ${n})
endforeach()
foreach(n ${cuts})
  execute_process(COMMAND head -c ${n} ${FILE} OUTPUT_FILE ${WORK}/cut.exe)
  execute_process(COMMAND ${PEVIEW} ${WORK}/cut.exe
                  OUTPUT_QUIET ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status MATCHES "^[01]$")
    message(SEND_ERROR "${FILE} cut at ${n} bytes: ${status}")
  elseif(status EQUAL 1 AND NOT error MATCHES "cut.exe: ")
    message(SEND_ERROR "${FILE} cut at ${n} bytes: no message naming the file")
  endif()
endforeach()

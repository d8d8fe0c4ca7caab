# Checks one program of the Windows build (PROGRAM stub or sweeper) with the
# host's peview and sfxpack: a window program of the build's format and
# machine that imports system DLLs only, and resources as the programs
# describe them. For the stub also: the embedded cleanup helper equals the
# built sweeper.exe byte for byte, the size limit, and the template trailer,
# read back and used by sfxpack.
# cmake -DPROGRAM=stub|sweeper -DFORMAT=PE32|PE32+ -DMACHINE=0x14c|0x8664
#       -DSTUB=.. -DSWEEPER=.. -DPEVIEW=.. -DSFXPACK=.. -DWORK=DIR
#       -P check_program.cmake
if(PROGRAM STREQUAL "stub")
  set(FILE ${STUB})
else()
  set(FILE ${SWEEPER})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output
                  ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${status}\n${output}${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

run(listing ${PEVIEW} ${FILE})
message("${listing}")

function(expect line)
  string(FIND "${listing}" "${line}\n" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${FILE}: expected the line\n  ${line}")
  endif()
endfunction()

expect("format ${FORMAT} machine ${MACHINE} subsystem windows")

# Only DLLs of a bare Windows: no runtime DLL of the compiler.
string(REGEX MATCHALL "import [^\n]+" imports "${listing}")
if(NOT imports)
  message(SEND_ERROR "${FILE}: no imports listed")
endif()
foreach(import ${imports})
  string(TOLOWER "${import}" dll)
  if(NOT dll MATCHES "^import (kernel32|user32|gdi32|advapi32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(SEND_ERROR "${FILE}: imports a DLL that is not the system's: ${import}")
  endif()
endforeach()

# Every resource in German (Germany), 1031.
string(REGEX MATCHALL "resource [^\n]+" resources "${listing}")
foreach(resource ${resources})
  if(NOT resource MATCHES "^resource [^ ]+ [^ ]+ 1031 ")
    message(SEND_ERROR "${FILE}: not in language 1031: ${resource}")
  endif()
endforeach()

# WS_EX_CAPTIONOKBTN, a device style, is left out on desktop: the dialogs
# carry WS_EX_APPWINDOW | WS_EX_CLIENTEDGE. Control classes are shown in
# capitals, whether the file holds them as names or as ordinals.
expect("  images 32x32x8bit 16x16x8bit")
if(PROGRAM STREQUAL "stub")
  expect("  style 0x900000c0 exstyle 0x40200 at 0,0 size 129x17 menu \"\" class \"\" title \"\" font 8 \"System\"")
  expect("  control 1000 STATIC \"Text\" style 0x50020100 exstyle 0x20000 at 3,3 size 123x11")
  expect("  string 130 \"10\"")
  string(REGEX MATCHALL "  string [0-9]+" strings "${listing}")
  list(LENGTH strings string_count)
  if(NOT string_count EQUAL 1)
    message(SEND_ERROR "${FILE}: ${string_count} strings, expected string 130 only")
  endif()
else()
  expect("  style 0x900000c0 exstyle 0x40200 at 0,0 size 130x51 menu \"\" class \"\" title \"\" font 8 \"System\"")
  expect("  control 1002 STATIC \"Rebooting in 9 Minutes...\" style 0x50820201 exstyle 0x0 at 3,3 size 124x27")
  expect("  control 1001 BUTTON \"Reboot now\" style 0x50010000 exstyle 0x20000 at 3,33 size 124x15")
  if(listing MATCHES "resource STRING")
    message(SEND_ERROR "${FILE}: the cleanup helper has no string table")
  endif()
endif()
foreach(type DIALOG GROUP_ICON)
  string(REGEX MATCHALL "resource ${type} [^\n]+" found "${listing}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(SEND_ERROR "${FILE}: ${count} ${type} resources, expected one")
  endif()
endforeach()
if(NOT listing MATCHES "resource DIALOG 102 1031 " OR
   NOT listing MATCHES "resource GROUP_ICON 128 1031 ")
  message(SEND_ERROR "${FILE}: no dialog 102 or icon group 128")
endif()

if(NOT PROGRAM STREQUAL "stub")
  return()
endif()

# The cleanup helper inside, byte for byte.
if(NOT listing MATCHES "resource IDR_EXE 129 1031 ")
  message(FATAL_ERROR "${FILE}: no resource IDR_EXE/129")
endif()
execute_process(COMMAND ${PEVIEW} ${STUB} IDR_EXE 129
                OUTPUT_FILE ${WORK}/embedded.exe RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/embedded.exe
                ${SWEEPER} RESULT_VARIABLE differ)
if(NOT status EQUAL 0 OR NOT differ EQUAL 0)
  message(SEND_ERROR "${STUB}: IDR_EXE/129 is not ${SWEEPER}")
endif()

file(SIZE ${STUB} size)
message("sfxstub.exe: ${size} bytes")
if(size GREATER 524288)
  message(SEND_ERROR "${STUB}: ${size} bytes, more than 512 KiB")
endif()

# The template trailer: the stub reads as a package of one empty entry, and
# the packager builds on it a package that verifies and is still a program
# with the same resources.
run(stub_listing ${SFXPACK} list ${STUB})
message("${stub_listing}")
file(WRITE ${WORK}/input/readme.txt "installed from a Windows stub\n")
run(ignored ${SFXPACK} create -o ${WORK}/package.exe --stub ${STUB}
    "${WORK}/input/readme.txt=\\Temp\\readme.txt")
run(verified ${SFXPACK} verify ${WORK}/package.exe)
run(package_listing ${SFXPACK} list ${WORK}/package.exe)
if(NOT package_listing MATCHES "readme.txt")
  message(SEND_ERROR "package built on ${STUB} does not list its entry:\n${package_listing}")
endif()
run(package_resources ${PEVIEW} ${WORK}/package.exe)
string(REGEX MATCHALL "resource [^\n]+" stub_resources "${listing}")
string(REGEX MATCHALL "resource [^\n]+" package_resources "${package_resources}")
if(NOT stub_resources STREQUAL package_resources)
  message(SEND_ERROR "the package's resources differ from the stub's")
endif()

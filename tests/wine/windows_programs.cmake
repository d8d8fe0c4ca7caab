# The conformance suite's own Windows programs, built by each mingw preset
# beside sfxstub.exe and sweeper.exe in its bin/: the driver, its window
# watch (a hook DLL enters only processes of its own architecture) and the
# file-call table. Console programs, linked statically like the programs.
set(TESTS_DIR ${PROJECT_SOURCE_DIR}/tests)

# The driver and its watch speak the runner protocol as device programs do.
set(DEVICE_DIR ${PROJECT_SOURCE_DIR}/selfextract/shared/device)
add_executable(driver driver.cpp ${PROJECT_SOURCE_DIR}/tools/cedevice/journal.cpp
               ${PROJECT_SOURCE_DIR}/tools/common/json.cpp
               ${DEVICE_DIR}/utf.cpp ${DEVICE_DIR}/runner_protocol.cpp)
target_include_directories(driver PRIVATE ${PROJECT_SOURCE_DIR}/tools
                           ${DEVICE_DIR}/include)
target_link_libraries(driver PRIVATE ntdll gdi32 user32)

add_executable(file_table file_table_main.cpp)
target_include_directories(file_table PRIVATE ${TESTS_DIR})

# Loaded by the driver, never linked: no import library.
add_library(watch MODULE watch_hook.cpp ${DEVICE_DIR}/runner_protocol.cpp)
target_include_directories(watch PRIVATE ${DEVICE_DIR}/include)
set_target_properties(watch PROPERTIES PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

foreach(target driver file_table watch)
  target_link_options(${target} PRIVATE -municode -static -static-libgcc
                      -static-libstdc++)
endforeach()

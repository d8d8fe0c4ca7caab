# The programs for desktop Windows: the class library, the seam and the
# helpers over the real <windows.h>, with the desktop side of the seam.
# Nothing of shared/device or shared/win32 is built.
add_library(selfextract_afx STATIC ${AFX_SOURCES})
target_include_directories(selfextract_afx PUBLIC shared/afx/include)

# An object, not an archive member: the runtime that calls wWinMain is
# linked after every library.
add_library(selfextract_afx_main OBJECT shared/afx/appmodul.cpp)
target_link_libraries(selfextract_afx_main PUBLIC selfextract_afx)

add_library(selfextract_seam STATIC shared/seam/platform_desktop.cpp)
target_include_directories(selfextract_seam PUBLIC shared/seam/include)

add_library(selfextract_helpers STATIC shared/helpers/file_helpers.cpp
            shared/helpers/reboot.cpp)
target_include_directories(selfextract_helpers PUBLIC shared/helpers/include)
target_link_libraries(selfextract_helpers PUBLIC selfextract_seam)

# A desktop program's start: wWinMain with a wide command line, a window
# program (no console), and the runtime linked in, so that it runs on a
# bare Windows and imports only system DLLs.
add_library(selfextract_program_main INTERFACE)
target_link_options(selfextract_program_main INTERFACE
  -mwindows -municode -static -static-libgcc -static-libstdc++)
# Compiled into each program, so that it stands in for the runtime's own.
target_sources(selfextract_program_main INTERFACE
  ${CMAKE_CURRENT_SOURCE_DIR}/shared/seam/terminate_desktop.cpp)

add_subdirectory(sweeper)
add_subdirectory(sfxstub)

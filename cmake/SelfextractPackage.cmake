# What `cmake --install` and the Debian package ship: the tools in bin/,
# each target's stubs in lib/selfextract/TARGET/ (where sfxpack looks,
# relative to itself), and the CMake package that lets other projects make
# install packages in their own builds. The Windows stubs come from
# mingw-w64 builds of this tree made inside this one
# (SELFEXTRACT_WINDOWS_STUBS). A cross build installs its device programs
# alone: its tools come from its host build.
set(SELFEXTRACT_STUB_DIR lib/selfextract)
set(SELFEXTRACT_CMAKE_DIR lib/cmake/selfextract)

install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/sfxstub.exe
        ${CMAKE_BINARY_DIR}/bin/sweeper.exe
        DESTINATION ${SELFEXTRACT_STUB_DIR}/device)
if(CMAKE_CROSSCOMPILING)
  return()
endif()

include(CMakePackageConfigHelpers)
install(TARGETS sfxpack cedevice RUNTIME DESTINATION bin)

option(SELFEXTRACT_WINDOWS_STUBS
       "Build the Windows stubs with mingw-w64 and ship them" OFF)
if(SELFEXTRACT_WINDOWS_STUBS)
  include(ExternalProject)
  foreach(target windows-x64 windows-x86)
    if(target STREQUAL "windows-x64")
      set(toolchain mingw-w64-x86_64.cmake)
    else()
      set(toolchain mingw-w64-i686.cmake)
    endif()
    # Staged where an installed sfxpack would find them, so that the
    # build's own sfxpack takes --target too.
    set(stage ${CMAKE_BINARY_DIR}/${SELFEXTRACT_STUB_DIR}/${target})
    string(REPLACE "-" "_" name stubs_${target})
    # The flags of this build (the Debian hardening flags among them)
    # are not for a Windows program: the preset's own are.
    ExternalProject_Add(${name}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/${target}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
        -DCMAKE_BUILD_TYPE=MinSizeRel -DSELFEXTRACT_TESTS=OFF
        -DSELFEXTRACT_BENCH=OFF -DSELFEXTRACT_HOST_BUILD=${CMAKE_BINARY_DIR}
        -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS=
        -DCMAKE_SHARED_LINKER_FLAGS= -DCMAKE_MODULE_LINKER_FLAGS=
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
                    --target sfxstub sweeper
      BUILD_ALWAYS ON
      INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              <BINARY_DIR>/bin/sfxstub.exe <BINARY_DIR>/bin/sweeper.exe
              ${stage}
      DEPENDS stubtrailer rcgen peview sfxpack cedevice)
    # Data for the host: Windows programs, not executables here.
    install(FILES ${stage}/sfxstub.exe ${stage}/sweeper.exe
            DESTINATION ${SELFEXTRACT_STUB_DIR}/${target})
  endforeach()
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/package/selfextractConfig.cmake.in
               ${CMAKE_BINARY_DIR}/cmake/selfextractConfig.cmake @ONLY)
# The tools run on the build machine whatever a consuming project
# compiles for: a cross build for 32-bit ARM takes this package too.
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/cmake/selfextractConfigVersion.cmake
  COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/cmake/selfextractConfig.cmake
        ${CMAKE_BINARY_DIR}/cmake/selfextractConfigVersion.cmake
        ${PROJECT_SOURCE_DIR}/cmake/package/SelfextractAddPackage.cmake
        DESTINATION ${SELFEXTRACT_CMAKE_DIR})

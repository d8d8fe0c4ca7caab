# The host tools of a cross build (Windows, ARM): a native build of this
# same tree, made in BUILD/host, supplies what runs on the build machine:
# the trailer stamp and the resource generator during the build, and the
# packager, the device runner and the file viewer for the tests.
set(HOST_BUILD ${CMAKE_BINARY_DIR}/host)
# A native build of this tree that has its tools built already may be named
# instead, as the package build does for its Windows stubs.
set(SELFEXTRACT_HOST_BUILD "" CACHE PATH
    "A native build of this tree whose host tools to use")
if(SELFEXTRACT_HOST_BUILD)
  set(HOST_BUILD ${SELFEXTRACT_HOST_BUILD})
endif()
set(SELFEXTRACT_STUBTRAILER ${HOST_BUILD}/buildtools/stubtrailer)
set(SELFEXTRACT_RCGEN ${HOST_BUILD}/buildtools/rcgen)
set(SELFEXTRACT_PEVIEW ${HOST_BUILD}/buildtools/peview)
set(SELFEXTRACT_TOOL_DIR ${HOST_BUILD}/bin)
set(SELFEXTRACT_SFXPACK ${SELFEXTRACT_TOOL_DIR}/sfxpack)
set(SELFEXTRACT_CEDEVICE ${SELFEXTRACT_TOOL_DIR}/cedevice)
if(SELFEXTRACT_HOST_BUILD)
  add_custom_target(host_tools)
  return()
endif()
include(ExternalProject)
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${HOST_BUILD}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
             -DSELFEXTRACT_TESTS=OFF -DSELFEXTRACT_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
                --target stubtrailer rcgen sfxpack cedevice peview
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${SELFEXTRACT_STUBTRAILER} ${SELFEXTRACT_RCGEN}
                   ${SELFEXTRACT_SFXPACK} ${SELFEXTRACT_CEDEVICE}
                   ${SELFEXTRACT_PEVIEW}
  INSTALL_COMMAND "")

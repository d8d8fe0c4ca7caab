# The Windows build of the two programs (mingw and mingw32 presets): small,
# statically linked programs over the real SDK, the stub finished with its
# template trailer, the checks of what the files hold, and the programs of
# the conformance suite's Wine side.
enable_language(RC)

# TEXT() and the W calls wide, as on the device; no min/max macros in the
# way of the standard library.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)
# Small: size-optimised code (MinSizeRel, assertions kept as in every
# build), unused sections dropped, symbols stripped.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_MINSIZEREL "${CMAKE_CXX_FLAGS_MINSIZEREL}")
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections -s)

# The host tools (the trailer stamp, the packager, the file viewer) come
# from a native build of this same tree, made here.
include(ExternalProject)
set(HOST_BUILD ${CMAKE_BINARY_DIR}/host)
set(SELFEXTRACT_STUBTRAILER ${HOST_BUILD}/buildtools/stubtrailer)
set(SELFEXTRACT_SFXPACK ${HOST_BUILD}/bin/sfxpack)
set(SELFEXTRACT_PEVIEW ${HOST_BUILD}/buildtools/peview)
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${HOST_BUILD}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
             -DSELFEXTRACT_TESTS=OFF -DSELFEXTRACT_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
                --target stubtrailer sfxpack peview
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${SELFEXTRACT_STUBTRAILER} ${SELFEXTRACT_SFXPACK}
                   ${SELFEXTRACT_PEVIEW}
  INSTALL_COMMAND "")

add_subdirectory(selfextract)
add_dependencies(sfxstub host_tools)

if(SELFEXTRACT_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
  # The programs the native build's conformance suite runs under Wine.
  add_subdirectory(tests/wine)
endif()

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

include(SelfextractHostTools)

add_subdirectory(selfextract)
add_dependencies(sfxstub host_tools)

if(SELFEXTRACT_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
  # The programs the native build's conformance suite runs under Wine.
  add_subdirectory(tests/wine)
endif()

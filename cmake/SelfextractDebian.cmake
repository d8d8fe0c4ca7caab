# The Debian package (cpack -G DEB, as scripts/package runs it): what the
# control file says, and the documents Debian wants with every package.
set(SELFEXTRACT_DOC_DIR share/doc/selfextract)
# Debian keeps documents compressed, the same bytes from build to build.
set(_debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debian)
add_custom_command(
  OUTPUT ${_debian_changelog}
  COMMAND ${CMAKE_COMMAND} -DIN=${SELFEXTRACT_CHANGELOG}
          -DOUT=${_debian_changelog} -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
  DEPENDS ${SELFEXTRACT_CHANGELOG} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${_debian_changelog})
install(FILES ${_debian_changelog} DESTINATION ${SELFEXTRACT_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright
        DESTINATION ${SELFEXTRACT_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selfextract)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "selfextract developers")
set(CPACK_PACKAGE_CONTACT "selfextract developers <selfextract@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A package is one executable for the device: a stub program, the files it\n"
    "installs, and a directory of them. On the device the stub deletes what\n"
    "the package lists, writes each file to its place, checks it against its\n"
    "MD5 digest and restarts the device.\n"
    "\n"
    "sfxpack creates, lists, verifies, extracts and compares packages and\n"
    "makes upgrades and removers. cedevice installs packages on an emulated\n"
    "device in a host folder and reports what they did. The stubs for the\n"
    "emulated device and for 64-bit and 32-bit Windows come along, and a\n"
    "CMake package whose selfextract_add_package() makes install packages\n"
    "from a project's own targets.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtimes, as dpkg-shlibdeps finds them in the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cedevice runs packages made for ARM devices under qemu.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-user")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

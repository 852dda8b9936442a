# The Debian package of the suite, built by CPack from the install rules
# (cpack --config build/PRESET/CPackConfig.cmake, or the target "package").
# The publisher certificate compiled into the programs is the one the build was configured
# with (TALVORA_PUBLISHER_CERTIFICATE); the dependencies are computed from the binaries by
# dpkg-shlibdeps, apart from libcurl, which the binaries open by name.

set(TALVORA_PACKAGE_MAINTAINER "Talvora developers <talvora@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sign, timestamp and verify documents and PDF files")
set(CPACK_PACKAGE_DESCRIPTION
    "Hashes, signs and RFC 3161 timestamps documents, keeping the evidence in\n\
an archive beside each document, and verifies documents against it; signs\n\
PDF files in place. Provides the command-line tool talvora and the windowed\n\
programs sorvane and dormisk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALVORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened when the first request needs it, so the binaries do not name it; the
# functions the suite calls are all in 7.84 and later.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.84.0)")
# The suite's own libraries live in its private folder, not in the system's library path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${CMAKE_CURRENT_BINARY_DIR}/${TALVORA_PRIVATE_LIBDIR}")

# The package's change log, as Debian keeps it for every package.
configure_file("${PROJECT_SOURCE_DIR}/resources/debian/changelog.in"
               "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog" @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
  COMMAND "${GZIP}" -9 --no-name --force --keep "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog"
  COMMENT "Compressing the package's change log")
add_custom_target(talvora_package_changelog ALL
                  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
include(CPack)

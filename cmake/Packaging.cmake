# Manual pages and the Debian package (cpack -G DEB in the build folder).

# Manual pages, compressed as Debian installs them
set(ZOQ_MAN_PAGES zoq-hub-control.1 zoq-hub.1 zoq-hub-sim.1)
set(ZOQ_MAN_OUTPUTS)
foreach(page ${ZOQ_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c '${source}' > '${output}'"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND ZOQ_MAN_OUTPUTS ${output})
endforeach()
add_custom_target(zoq-man-pages ALL DEPENDS ${ZOQ_MAN_OUTPUTS})
install(FILES ${ZOQ_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(ZOQ_PACKAGE_MAINTAINER "ZOQ Hub Control developers <zoq-hub-control@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoq-hub-control)
set(CPACK_PACKAGE_VENDOR ZOQ)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find, watch and configure camera synchronisation hubs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ZOQ Hub Control finds the camera synchronisation hubs on a lab network,\n"
  "shows their modules live and configures them, from a touch screen beside\n"
  "a rig of high-speed cameras.\n"
  "\n"
  "The package holds the program (zoq-hub-control), the command-line tool\n"
  "for scripts (zoq-hub) and the hub emulator for training and tests\n"
  "(zoq-hub-sim).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dependencies from the libraries the three programs link (dpkg-shlibdeps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

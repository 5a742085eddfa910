# Manual pages, the Wireshark plugin and the Debian packages (cpack -G DEB in the build folder).
#
# One build gives four packages, one per install component (install() callers name them):
#   operator   zoq-hub-control    the program, zoq-hub, their manual pages, desktop entry, icon,
#                                 translations and shell completion
#   sim        zoq-hub-sim        the hub emulator, for training and tests
#   dissector  zoq-hub-dissector  the Wireshark plugin for the hub protocol
#   exporter   zoq-hub-exporter   the exporter's systemd unit, alert rules and dashboard, for the
#                                 machine that watches the fleet (zoq-hub itself is the operator's)
set(ZOQ_COMPONENTS operator sim dissector exporter)
set(ZOQ_PACKAGE_NAMES zoq-hub-control zoq-hub-sim zoq-hub-dissector zoq-hub-exporter)

# The emulator's files go to its own package, everything else to the operator's.
function(zoq_component_of program out)
  if(program STREQUAL "zoq-hub-sim")
    set(${out} sim PARENT_SCOPE)
  else()
    set(${out} operator PARENT_SCOPE)
  endif()
endfunction()

# Manual pages, compressed as Debian installs them, each with its program's package
set(ZOQ_MAN_OUTPUTS)
foreach(program zoq-hub-control zoq-hub zoq-hub-sim)
  zoq_component_of(${program} component)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${program}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c '${source}' > '${output}'"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND ZOQ_MAN_OUTPUTS ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(zoq-man-pages ALL DEPENDS ${ZOQ_MAN_OUTPUTS})

# Wireshark loads Lua plugins from its global plugin folder, <libdir>/<multiarch>/wireshark/plugins
# on Debian ("Global Lua Plugins" in tshark -G folders). Unlike compiled plugins they do not go
# into the versioned subfolder (plugins/4.0), so one package serves every Wireshark release.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZOQ_WIRESHARK_DEFAULT lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/plugins)
else()
  set(ZOQ_WIRESHARK_DEFAULT lib/wireshark/plugins)
endif()
set(ZOQ_WIRESHARK_LUA_DIR ${ZOQ_WIRESHARK_DEFAULT} CACHE STRING
    "Folder, under the install prefix, where Wireshark looks for Lua plugins")
install(FILES ${CMAKE_SOURCE_DIR}/tools/wireshark/zoq.lua DESTINATION ${ZOQ_WIRESHARK_LUA_DIR} COMPONENT dissector)

# The exporter's service (installed, left for the administrator to enable), its alert rules for
# Prometheus and its Grafana dashboard: an operator's PC gets none of them.
install(FILES ${CMAKE_SOURCE_DIR}/deploy/zoq-hub-exporter.service DESTINATION lib/systemd/system COMPONENT exporter)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/zoq-hub-alerts.yml ${CMAKE_SOURCE_DIR}/deploy/zoq-hub-dashboard.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zoq-hub-exporter COMPONENT exporter)

# Debian strips the compiler's .comment and the .note section from packaged programs (as
# dh_strip does); cpack strips the symbols first.
foreach(program zoq-hub-control zoq-hub zoq-hub-sim)
  zoq_component_of(${program} component)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"could not strip ${program}\")
      endif()
    endif()" COMPONENT ${component})
endforeach()

# The maintainer of the packages: -DZOQ_PACKAGE_MAINTAINER="Name <address>" at the first
# configure, or DEBFULLNAME and DEBEMAIL in the environment then (as dch reads them).
set(ZOQ_MAINTAINER_DEFAULT "ZOQ Hub Control maintainers <zoq-hub-control@zoq-hubs.example.org>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(ZOQ_MAINTAINER_DEFAULT "$ENV{DEBEMAIL}")
  elseif(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(ZOQ_MAINTAINER_DEFAULT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(ZOQ_MAINTAINER_DEFAULT "ZOQ Hub Control maintainers <$ENV{DEBEMAIL}>")
  endif()
endif()
# build folders configured before carry the earlier default, a local address Debian refuses
if(ZOQ_PACKAGE_MAINTAINER STREQUAL "ZOQ Hub Control developers <zoq-hub-control@localhost>")
  unset(ZOQ_PACKAGE_MAINTAINER CACHE)
endif()
set(ZOQ_PACKAGE_MAINTAINER "${ZOQ_MAINTAINER_DEFAULT}" CACHE STRING
    "Maintainer field of the Debian packages: Name <address>")
if(NOT ZOQ_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$"
   OR ZOQ_PACKAGE_MAINTAINER MATCHES "@(localhost|[^>]*\\.(localdomain|localnet|local|invalid))>$")
  message(FATAL_ERROR "ZOQ_PACKAGE_MAINTAINER must read \"Name <address>\" with a real mail host, "
                      "not \"${ZOQ_PACKAGE_MAINTAINER}\"")
endif()

# /usr/share/doc/<package>/: the copyright (machine-readable) and the changelog, gzipped
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
file(STRINGS ${CMAKE_BINARY_DIR}/debian/changelog ZOQ_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ZOQ_CHANGELOG_TOP MATCHES "^zoq-hub-control \\(${ZOQ_VERSION_TEXT}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in has no entry for version ${ZOQ_VERSION_TEXT} at its top")
endif()
file(STRINGS ${CMAKE_BINARY_DIR}/debian/changelog ZOQ_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" ZOQ_RELEASE_DATE "${ZOQ_CHANGELOG_TRAILER}")
execute_process(COMMAND date -u -d "${ZOQ_RELEASE_DATE}" +%s OUTPUT_VARIABLE ZOQ_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT ZOQ_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read the date of the changelog's last entry: \"${ZOQ_RELEASE_DATE}\"")
endif()
set(ZOQ_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${ZOQ_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n -c '${CMAKE_BINARY_DIR}/debian/changelog' > '${ZOQ_CHANGELOG_GZ}'"
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(zoq-package-docs ALL DEPENDS ${ZOQ_CHANGELOG_GZ})

foreach(component package IN ZIP_LISTS ZOQ_COMPONENTS ZOQ_PACKAGE_NAMES)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${ZOQ_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
endforeach()

# cpack runs this: the files in the packages carry the date of the changelog's last entry unless
# SOURCE_DATE_EPOCH says otherwise, so two runs over the same build give the same .deb files.
file(WRITE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${ZOQ_RELEASE_EPOCH})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoq-hub-control)
set(CPACK_PACKAGE_VENDOR ZOQ)
set(CPACK_PACKAGE_VERSION ${ZOQ_VERSION_TEXT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZOQ_COMPONENTS})
set(CPACK_DEBIAN_PACKAGE_SOURCE zoq-hub-control)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_DISSECTOR_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
string(CONCAT CPACK_DEBIAN_OPERATOR_DESCRIPTION
  "find, watch and configure camera synchronisation hubs\n"
  "ZOQ Hub Control finds the camera synchronisation hubs on a lab network,\n"
  "shows their modules live and configures them, from a touch screen beside\n"
  "a rig of high-speed cameras.\n"
  "\n"
  "The package holds the program (zoq-hub-control) and the command-line tool\n"
  "for scripts (zoq-hub).")
string(CONCAT CPACK_DEBIAN_SIM_DESCRIPTION
  "emulator of camera synchronisation hubs for training and tests\n"
  "zoq-hub-sim plays ZOQ camera synchronisation hubs on loopback addresses:\n"
  "each answers the hub protocol and the telnet address console as a real hub\n"
  "does, with faults for drills. Run it with zoq-hub-control or zoq-hub inside\n"
  "a private network namespace, so that nothing reaches the lab network.")
string(CONCAT CPACK_DEBIAN_DISSECTOR_DESCRIPTION
  "Wireshark dissector for the ZOQ camera synchronisation hub protocol\n"
  "A Lua plugin for Wireshark and tshark that decodes the UDP traffic of ZOQ\n"
  "hubs on ports 8887 and 9999: discovery, status, configuration, timing,\n"
  "names and firmware upload, each reply linked to its request. Its display\n"
  "filter is zoq.")
string(CONCAT CPACK_DEBIAN_EXPORTER_DESCRIPTION
  "Prometheus exporter service for camera synchronisation hubs\n"
  "Runs zoq-hub exporter as a systemd service (installed, not enabled), so that\n"
  "Prometheus watches a fleet of ZOQ camera synchronisation hubs: whether each\n"
  "answers, its batteries, temperatures and module errors. Holds alert rules\n"
  "for Prometheus and a Grafana dashboard.")
# a Lua plugin needs the dissection engine that loads it
set(CPACK_DEBIAN_DISSECTOR_PACKAGE_DEPENDS "wireshark-common")
# the service runs the zoq-hub of this very build
# The operator's package makes the group that lets a user's programs and the exporter's service
# share the hub link.
set(CPACK_DEBIAN_OPERATOR_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/operator/postinst)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_DEPENDS "zoq-hub-control (= ${ZOQ_VERSION_TEXT})")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SUGGESTS "prometheus")
# dependencies from the libraries the programs link (dpkg-shlibdeps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

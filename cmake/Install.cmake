# What `cmake --install` puts where, and the Debian package cpack makes of
# it. The programs need nothing from the tree at run time: their data files
# (the demo script, the welcome and help pages, the keyword list,
# ibtypes.ini) are compiled in as Qt resources.
include(GNUInstallDirs)

set(TAMRIN_APP_ID io.github.tamrin.Tamrin)
set(TAMRIN_DIST ${PROJECT_SOURCE_DIR}/dist)

set(TAMRIN_PROGRAMS tamrin tamrin-cli tamrin-dap)
if(TARGET tamrin-mcp)
  list(APPEND TAMRIN_PROGRAMS tamrin-mcp)
endif()
# The programs bring no libraries of their own, so they need no run path
# (qt_standard_project_setup would give them $ORIGIN/../lib).
set_target_properties(${TAMRIN_PROGRAMS} PROPERTIES INSTALL_RPATH "")
install(TARGETS ${TAMRIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program IN LISTS TAMRIN_PROGRAMS)
  install(FILES ${TAMRIN_DIST}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${TAMRIN_DIST}/${TAMRIN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TAMRIN_DIST}/${TAMRIN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs are rendered from the SVG, for each size N:
#   rsvg-convert -w N -h N scalable/apps/ID.svg -o NxN/apps/ID.png
install(DIRECTORY ${TAMRIN_DIST}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# cpack -G DEB (scripts/package-deb.sh). The client library is loaded at
# run time, so dpkg-shlibdeps cannot see it; the embedded engine, which
# opens local database files and makes the demo database, is a plugin of
# the client library.
set(CPACK_PACKAGE_NAME tamrin)
set(CPACK_PACKAGE_VENDOR "Tamrin")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "Tamrin maintainers <maintainers@tamrin.invalid>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "interactive debugger for Firebird and InterBase stored procedures")
set(CPACK_PACKAGE_DESCRIPTION [[
Tamrin reads a routine's source from the database, interprets its control
flow and sends every expression and data statement to the server, inside one
debug transaction that is committed or rolled back at the end. It steps over,
into and out of stored procedures, functions and triggers, with breakpoints,
watches, variables, the call stack and an SQL editor.

This package holds the desktop program tamrin, the command-line debugger
tamrin-cli, the Debug Adapter Protocol server tamrin-dap and the Model
Context Protocol server tamrin-mcp.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
include(CPack)

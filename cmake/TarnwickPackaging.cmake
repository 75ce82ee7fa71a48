# The link in bin/, the desktop entry and icon, and the Debian package (cpack -G DEB).

# A relative link keeps working wherever the tree is unpacked (DESTDIR, a package's staging
# folder, another prefix).
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(CREATE_LINK \"../${TARNWICK_INSTALL_LIBDIR}/tarnwick\" \"\${bindir}/tarnwick\" SYMBOLIC)
  message(STATUS \"Installing: \${bindir}/tarnwick -> ../${TARNWICK_INSTALL_LIBDIR}/tarnwick\")
")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnwick.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tarnwick.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Brennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator's desktop for a card-based access-control installation")
set(CPACK_PACKAGE_DESCRIPTION
  "Lists the registrations stored in the installation's database and processes the\nregistrations that communication services send it, with alerts and sounds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnwick developers <tarnwick@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SQL drivers (embedded database and
# SQL Server through ODBC/FreeTDS), the SVG icon plugins and the X11 platform plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, tdsodbc, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libasound2-plugins")
include(CPack)

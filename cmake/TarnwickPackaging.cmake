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

# The manual pages and changelogs go in compressed, without a time stamp, as Debian wants them.
set(doc_out ${CMAKE_BINARY_DIR}/packaging)
set(packed)
foreach(src tarnwick.1 tarnwick-demo.1 changelog)
  add_custom_command(OUTPUT ${doc_out}/${src}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/${src} > ${doc_out}/${src}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${src} VERBATIM)
  list(APPEND packed ${doc_out}/${src}.gz)
endforeach()
add_custom_target(tarnwick_package_docs ALL DEPENDS ${packed})
install(FILES ${doc_out}/tarnwick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc_out}/tarnwick-demo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)
foreach(component program demo)
  if(component STREQUAL program)
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
  else()
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-demo)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${docdir} COMPONENT ${component})
  install(FILES ${doc_out}/changelog.gz DESTINATION ${docdir} COMPONENT ${component})
endforeach()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/tarnwick-demo DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT demo)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program demo)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Brennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnwick developers <tarnwick@brennix.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarnwick)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "operator's desktop for a card-based access-control installation\nTarnwick lists the registrations stored in the installation's database\n(holder, door, zone, department, activity, event), coloured by class, with\nsnapshot and photo, and exports them to .xls and .xlsx. It processes the\nregistrations that communication services send it over TCP, raises alarms\ninto a console shared by every workstation, and supervises the services.")
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SQL drivers (embedded database and
# SQL Server through ODBC/FreeTDS), the SVG icon plugins and the X11 platform plugin.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, tdsodbc, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "xdg-utils, libasound2-plugins")

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME tarnwick-demo)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_DEMO_DESCRIPTION
  "demo site for Tarnwick, the access-control operator's desktop\nThe tarnwick-demo command builds a demo access-control database with photos\nin the user's data folder and starts Tarnwick on it, with a test\ncommunication service sending it registrations.")
set(CPACK_COMPONENT_DEMO_DEPENDS program)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
include(CPack)

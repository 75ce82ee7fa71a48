# Where the installed program lives. The program looks for its message catalogues in locale/
# beside its own file, so the executable and locale/ share one private folder, and bin/ only
# holds a link to it. Folders that install anything there use TARNWICK_INSTALL_LIBDIR.
include(GNUInstallDirs)
set(TARNWICK_INSTALL_LIBDIR "lib/tarnwick" CACHE STRING
  "Folder under the prefix that holds the tarnwick executable and its locale/ folder")
set(TARNWICK_INSTALL_LOCALEDIR "${TARNWICK_INSTALL_LIBDIR}/locale")

# Two packages: the program (tarnwick) and the demo (tarnwick-demo: the demo-database builder,
# the test communication service and the tarnwick-demo command). Everything installs with the
# program unless it names the demo component.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# What `cmake --install` puts under the prefix on Linux (GNUInstallDirs): the program, the shipped
# codesets, the menu entry, the icon theme's icons (resources/CMakeLists.txt),
# the AppStream metadata, the manual page, the changelog and the copyright file. Included after
# every target is defined. Tests, benchmarks and the build's own tools are not installed. The port
# service installs its own (service/Install.cmake).
install(TARGETS pallix-uploader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The installed program seeds each user's data folder from here (src/platform/ProgramFolder.h).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/config/ DESTINATION ${PALLIX_SHIPPED_DIR}/config
        FILES_MATCHING PATTERN "*.pxz")
install(CODE "
  set(TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/desktop/example.pallix.Uploader.desktop.in\")
  set(STAGING \"${CMAKE_BINARY_DIR}/menu-entry\")
  set(BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallMenuEntry.cmake\")")
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/example.pallix.Uploader.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
include(${PROJECT_SOURCE_DIR}/cmake/Documents.cmake)

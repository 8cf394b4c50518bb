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
# Last, what root does once for the port service that service/Install.cmake installed (the Debian
# package does it by itself).
if(DEFINED PALLIX_UNIT_DIR)
  install(CODE "
    set(UNIT_DIR \"${PALLIX_UNIT_DIR}\")
    set(SYSUSERS lib/sysusers.d/pallix-port.conf)
    set(TMPFILES lib/tmpfiles.d/pallix-port.conf)
    set(POLICY \"${CMAKE_INSTALL_DATADIR}/polkit-1/actions/org.pallix.uploader.policy\")
    set(RULES \"${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d/50-pallix-uploader.rules\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallServiceSteps.cmake\")")
endif()

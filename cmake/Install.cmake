# What `cmake --install` puts under the prefix on Linux (GNUInstallDirs): the program, its port
# helper, the shipped codesets, the menu entry, the icon theme's icons (resources/CMakeLists.txt),
# the AppStream metadata, the manual page, the changelog and the copyright file. Included after
# every target is defined. Tests, benchmarks and the build's own tools are not installed.
install(TARGETS pallix-uploader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pallix-port)
  install(TARGETS pallix-port DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pallix-uploader)
  # A text constant of the helper's wire header, `inline constexpr char NAME[] = "..."`, matching
  # PATTERN: what the helper's sources name once, and the install repeats.
  function(pallix_port_wire_text name pattern variable)
    file(STRINGS ${PROJECT_SOURCE_DIR}/src/platform/porthelper/PortWire.h line
         REGEX "${name}\\[\\] = \"${pattern}\"")
    string(REGEX REPLACE ".*\"(${pattern})\".*" "\\1" value "${line}")
    if(NOT value)
      message(FATAL_ERROR "PortWire.h names no ${name}")
    endif()
    set(${variable} "${value}" PARENT_SCOPE)
  endfunction()
  # The group whose members, with root, may run the helper.
  pallix_port_wire_text(kPortGroup "[a-z_-]+" PALLIX_PORT_GROUP)
  # The machine's lock file that keeps a second helper away, made at each boot for root alone
  # (the helper opens it with its right).
  pallix_port_wire_text(kLockFile "/run/[a-z.-]+" PALLIX_PORT_LOCK_FILE)
  set(PALLIX_TMPFILES_CONF pallix-uploader.conf)
  file(WRITE ${CMAKE_BINARY_DIR}/tmpfiles/${PALLIX_TMPFILES_CONF}
       "# The uploader's port helper holds this file locked while it serves, so that one uploader\n"
       "# at a time talks to the encoder. Only root, and so only the helper, may open it.\n"
       "f ${PALLIX_PORT_LOCK_FILE} 0600 root root -\n")
  install(FILES ${CMAKE_BINARY_DIR}/tmpfiles/${PALLIX_TMPFILES_CONF}
          DESTINATION lib/tmpfiles.d)
  # An install cannot make groups or give rights (it may run as a user, or into a staging
  # folder): it says what the administrator does once, as the Debian package does by itself.
  install(CODE "
    set(helper \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/pallix-uploader/pallix-port\")
    message(STATUS \"The port helper \${helper} reaches the encoder only with the right to the \"
      \"keyboard controller's ports, which only root and the members of the group \"
      \"${PALLIX_PORT_GROUP} may use. As root, once:\n\"
      \"    addgroup --system ${PALLIX_PORT_GROUP}\n\"
      \"    chown root:${PALLIX_PORT_GROUP} '\${helper}'\n\"
      \"    chmod 0750 '\${helper}'\n\"
      \"    setcap cap_dac_read_search,cap_sys_rawio+ep '\${helper}'\n\"
      \"    systemd-tmpfiles --create ${PALLIX_TMPFILES_CONF}\n\"
      \"and let each user who may drive the encoder in (it counts from their next log-in):\n\"
      \"    adduser USER ${PALLIX_PORT_GROUP}\")")
endif()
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

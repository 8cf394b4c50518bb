# What `cmake --install` puts in place for the port service: the binary in the libexec folder (no
# file capability, no set-ID bit: systemd gives the service its account and capability), its
# systemd units, its account and lock file (sysusers.d, tmpfiles.d) and its polkit action and
# rule. Debian's debhelper enables the socket and runs sysusers and tmpfiles from these files.
set(PALLIX_SERVICE_BINARY
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/pallix-uploader/pallix-port)
install(TARGETS pallix-port DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pallix-uploader)

# The system's unit folder: Debian bookworm's systemd keeps the packages' units in
# /lib/systemd/system, where dh_installsystemd looks; under any other prefix, the prefix's own.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(PALLIX_UNIT_DIR_DEFAULT /lib/systemd/system)
else()
  set(PALLIX_UNIT_DIR_DEFAULT lib/systemd/system)
endif()
set(PALLIX_UNIT_DIR ${PALLIX_UNIT_DIR_DEFAULT} CACHE STRING
    "Where the port service's systemd units are installed")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/system/pallix-port@.service.in
               ${CMAKE_BINARY_DIR}/system/pallix-port@.service @ONLY)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/system/pallix-port.socket
              ${CMAKE_BINARY_DIR}/system/pallix-port@.service
        DESTINATION ${PALLIX_UNIT_DIR})
# sysusers.d and tmpfiles.d live under lib/ of the /usr prefix (not the multiarch library folder).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/system/pallix-port.sysusers
        DESTINATION lib/sysusers.d RENAME pallix-port.conf)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/system/pallix-port.tmpfiles
        DESTINATION lib/tmpfiles.d RENAME pallix-port.conf)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/system/org.pallix.uploader.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/system/50-pallix-uploader.rules
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d)

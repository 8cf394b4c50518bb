# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs,
# under /usr, with the runtime dependencies that dpkg-shlibdeps finds. Build it from a Release
# folder: a folder built with the sanitizers would make the package depend on their libraries.
set(CPACK_PACKAGE_NAME pallix-uploader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pallix")
set(CPACK_PACKAGE_CONTACT "Pallix <support@pallix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs the Pallix keyboard encoder of an arcade panel")
# The description's lines as the package shows them: each under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Pallix Uploader keeps fifteen codesets, each a PC key for every one of the\n"
    "Pallix keyboard encoder's 72 inputs, edits them on an on-screen keyboard and\n"
    "uploads them through the PC's keyboard controller. It can upload a chosen\n"
    "codeset at every log-on and print a legend for labelling the control panel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.pallix.example/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The windows' layout is measured in Liberation Sans, which stands in for the design's fonts. On a
# Wayland desktop Qt draws natively, at the desktop's scale, only with its Wayland plugin; without
# it the program still runs, through Xwayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# The port helper alone gets the right to the keyboard controller's ports, when the package is
# installed, and only root and the members of the group PALLIX_PORT_GROUP (Install.cmake) may run
# it; the program itself never gets a right.
if(TARGET pallix-port)
  set(PALLIX_PORT_HELPER
      "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/pallix-uploader/pallix-port")
  foreach(script postinst postrm)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${script}.in ${CMAKE_BINARY_DIR}/debian/${script}
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/${script})
  endforeach()
  # postinst makes the group with addgroup.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adduser")
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", libcap2-bin")
endif()
include(CPack)

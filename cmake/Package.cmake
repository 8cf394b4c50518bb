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
# The port service gets its account, capability and lock file from systemd (service/Install.cmake):
# the package needs no maintainer script of its own for it.
include(CPack)

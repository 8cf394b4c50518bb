# Run by `cmake --install` (and so by the Debian package's build): writes the menu entry with the
# installed program's absolute path, taken from the prefix of this install, so that --prefix,
# DESTDIR and the package's /usr all name the program where it ends up.
#
# In: TEMPLATE (the entry with @PALLIX_MENU_EXEC@), STAGING (a folder of the build folder where
# the entry is written first, one subfolder per destination so that installs to different places
# may run at once), BINDIR and DATADIR (relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${BINDIR}/pallix-uploader")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break; a menu entry cannot name ${program}")
endif()
# A desktop entry's Exec: an argument with a reserved character goes in double quotes, inside
# which " ` $ and \ take a backslash; the entry's own string escape then doubles every
# backslash, and a % is written %%.
set(exec "${program}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(PALLIX_MENU_EXEC "${exec}")
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(staged "${STAGING}/${destination}/example.pallix.Uploader.desktop")
configure_file("${TEMPLATE}" "${staged}" @ONLY)
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATADIR}/applications")

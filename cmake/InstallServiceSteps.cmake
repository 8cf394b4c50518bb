# Run by `cmake --install` after the port service's files: an install cannot make accounts or
# start services (it may run as a user, or into a staging folder), so it prints, for root to run
# once, what the Debian package's scripts do by themselves: the service's account and the
# cabinet's group (sysusers.d), its lock file (tmpfiles.d), and its socket enabled and started.
# Where systemd or polkit do not look under this prefix, the steps first put the files where they
# do.
#
# In: UNIT_DIR (absolute, or relative to the prefix), SYSUSERS and TMPFILES (the snippets,
# relative to the prefix), POLICY and RULES (polkit's action and rule, relative to the prefix).
function(pallix_quoted path variable)
  string(REPLACE "'" "'\\''" path "${path}")
  set(${variable} "'${path}'" PARENT_SCOPE)
endfunction()

set(prefix "${CMAKE_INSTALL_PREFIX}")
if(IS_ABSOLUTE "${UNIT_DIR}")
  set(units "${UNIT_DIR}")
else()
  set(units "${prefix}/${UNIT_DIR}")
endif()
set(steps)
# The folders that systemd reads the system's units from.
if(NOT units MATCHES "^(/usr/local|/usr|)/lib/systemd/system/?$|^/etc/systemd/system/?$")
  pallix_quoted("${units}/pallix-port.socket" socket)
  pallix_quoted("${units}/pallix-port@.service" service)
  string(APPEND steps "    systemctl link ${socket} ${service}\n")
endif()
pallix_quoted("${prefix}/${SYSUSERS}" sysusers)
pallix_quoted("${prefix}/${TMPFILES}" tmpfiles)
string(APPEND steps "    systemd-sysusers ${sysusers}\n"
                    "    systemd-tmpfiles --create ${tmpfiles}\n")
# polkit reads actions from /usr/share/polkit-1/actions only, and rules also from /etc.
if(NOT prefix MATCHES "^/usr/?$")
  pallix_quoted("${prefix}/${POLICY}" policy)
  pallix_quoted("${prefix}/${RULES}" rules)
  string(APPEND steps "    cp ${policy} /usr/share/polkit-1/actions/\n"
                      "    cp ${rules} /etc/polkit-1/rules.d/\n")
endif()
string(APPEND steps "    systemctl daemon-reload\n"
                    "    systemctl enable --now pallix-port.socket\n")
message(STATUS "The port service needs its system account, its lock file and its socket, which "
               "only root can set up (the Debian package does it by itself). As root, once:\n"
               "${steps}")

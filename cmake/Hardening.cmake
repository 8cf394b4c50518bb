# Debian's hardening of a program (dpkg-buildflags with hardening=+all): position-independent, its
# relocations read-only and bound at start (full RELRO), the C library's fortified functions and
# a strong stack protector, which lintian and Debian's hardening-check look for; the fortified
# functions need the optimiser. Besides, probes that keep the stack from jumping over its guard
# page (hardening-check sees them only around a stack allocation of variable size) and, on x86,
# the processor's control-flow protection, which a program gets only when every object linked
# into it has it (Debian 12's C library start files do not).
include(CheckPIESupported)
check_pie_supported()

set(PALLIX_OPTIMISED_CONFIGS Release,RelWithDebInfo,MinSizeRel)
set(PALLIX_HARDENING_COMPILE -fstack-protector-strong -fstack-clash-protection -U_FORTIFY_SOURCE
                             -D_FORTIFY_SOURCE=2)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  list(APPEND PALLIX_HARDENING_COMPILE -fcf-protection)
endif()
set(PALLIX_HARDENING_LINK -Wl,-z,relro,-z,now)

# Every target of an optimised build: the program and the tools cost no more for it.
add_compile_options("$<$<CONFIG:${PALLIX_OPTIMISED_CONFIGS}>:${PALLIX_HARDENING_COMPILE}>")
add_link_options("$<$<CONFIG:${PALLIX_OPTIMISED_CONFIGS}>:${PALLIX_HARDENING_LINK}>")

# pallix_harden(<target>): the hardening in every configuration, the debug build's too, which is
# then optimised (-O2): for the port helper, which holds a right and is small.
function(pallix_harden target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
                         "$<$<NOT:$<CONFIG:${PALLIX_OPTIMISED_CONFIGS}>>:-O2;${PALLIX_HARDENING_COMPILE}>")
  target_link_options(${target} PRIVATE
                      "$<$<NOT:$<CONFIG:${PALLIX_OPTIMISED_CONFIGS}>>:${PALLIX_HARDENING_LINK}>")
endfunction()

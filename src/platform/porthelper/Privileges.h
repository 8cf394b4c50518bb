#pragma once

#include <sys/types.h>

#include <string>

namespace pallix::porthelper {

// The user and group that a helper started by root runs as once it has given up its privileges.
inline constexpr uid_t kOverflowId = 65534;

// Gives up every right the process holds, keeping only the port permission that ioperm granted
// (the kernel keeps it across a change of user). Root leaves for the invoking user of a set-user-ID
// start, or for the overflow user 65534 when started by root itself; every capability set is
// emptied (the bounding set too where the process may), no new privileges can be gained, and the
// process cannot be traced or dumped by other processes of its user. Empty on success, else what
// failed.
std::string dropPrivileges();

// Closes every inherited file descriptor above standard error. Called first, before the helper
// opens anything of its own.
void closeInheritedDescriptors();

// Empties the environment and moves to the root folder.
void clearInheritedState();

}  // namespace pallix::porthelper

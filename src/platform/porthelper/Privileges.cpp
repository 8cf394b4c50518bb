#include "Privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pallix::porthelper {

namespace {

std::string failed(const char* step) {
    return std::string(step) + " failed: " + std::strerror(errno);
}

int capabilityCall(long call, __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return static_cast<int>(syscall(call, &header, data));
}

// Empties the bounding set where the process holds CAP_SETPCAP; a process without it keeps the
// set, which its emptied permitted set makes harmless.
void dropBoundingSet() {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return;
}

std::string leaveRoot() {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0) return failed("getresuid");
    if (getresgid(&rgid, &egid, &sgid) != 0) return failed("getresgid");
    // Started by root itself, the helper leaves for the overflow user and group; started set-user-
    // or set-group-ID, for the user and group that started it.
    const bool startedByRoot = ruid == 0;
    const uid_t user = startedByRoot ? kOverflowId : ruid;
    const gid_t group = startedByRoot ? kOverflowId : rgid;
    if ((startedByRoot || euid == 0 || suid == 0) && setgroups(0, nullptr) != 0)
        return failed("setgroups");
    if ((startedByRoot || egid != rgid || sgid != rgid) && setresgid(group, group, group) != 0)
        return failed("setresgid");
    if ((startedByRoot || euid != ruid || suid != ruid) && setresuid(user, user, user) != 0)
        return failed("setresuid");
    if (getresuid(&ruid, &euid, &suid) != 0 || ruid == 0 || euid == 0 || suid == 0 ||
        euid != ruid || suid != ruid)
        return "the helper still runs as another user";
    return {};
}

std::string emptyCapabilities() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (capabilityCall(SYS_capset, data) != 0) return failed("capset");
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return failed("clearing the ambient capabilities");
    __user_cap_data_struct left[_LINUX_CAPABILITY_U32S_3]{};
    if (capabilityCall(SYS_capget, left) != 0) return failed("capget");
    for (const auto& set : left)
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0)
            return "the helper still holds a capability";
    return {};
}

}  // namespace

std::string dropPrivileges() {
    dropBoundingSet();
    if (std::string problem = leaveRoot(); !problem.empty()) return problem;
    if (std::string problem = emptyCapabilities(); !problem.empty()) return problem;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("PR_SET_NO_NEW_PRIVS");
    // The port permission stays with the process: nothing else of its user may take it over.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return failed("PR_SET_DUMPABLE");
    return {};
}

void closeInheritedDescriptors() {
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        const long last = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (last > 0 ? last : 1024); ++fd) close(fd);
    }
}

void clearInheritedState() {
    clearenv();
    umask(077);
    if (chdir("/") != 0) {
        // Staying in the starting folder does no harm: the helper opens no file after start.
    }
}

}  // namespace pallix::porthelper

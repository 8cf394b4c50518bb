#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallix::test {

// A user for a child process of a test run as root: its user, group and other groups.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Makes this process `who`: its groups, then its group, then its user. False when one is refused.
inline bool become(const Account& who) {
    return setgroups(who.groups.size(), who.groups.data()) == 0 &&
           setresgid(who.gid, who.gid, who.gid) == 0 && setresuid(who.uid, who.uid, who.uid) == 0;
}

// Runs `work` in a child process that has become `who`, and gives back the text it returned;
// nothing when the child could not become `who` or did not end well.
inline std::optional<std::string> runAs(const Account& who,
                                        const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (!become(who)) _exit(99);
        const std::string text = work();
        const bool sent =
            write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 98);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t size; child > 0 && (size = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(size));
    close(channel[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

}  // namespace pallix::test

#pragma once

#include <ftw.h>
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

// An ordinary account with no rights beyond those of every user (Debian's nobody and nogroup).
inline const Account kOrdinaryAccount{65534, 65534, {}};

// For its lifetime, this process meets the file system as an ordinary user, with no superuser's
// rights to read or write past a file's mode: run as root, it gives the folder `tree` and all in it
// to kOrdinaryAccount and takes that account's user and group as its real and effective ones, in
// every thread, keeping root as its saved user to come back to; run as an ordinary user, it changes
// nothing, as that user already meets the rights. A test of a folder that may not be written or
// read thus runs as root (in CI) as on a developer's machine.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const std::string& tree) {
        if (geteuid() != 0) {
            ok_ = true;
            return;
        }
        groups_.resize(static_cast<std::size_t>(getgroups(0, nullptr)));
        if (getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0) return;
        if (!giveAway(tree)) {
            problem_ = "could not give " + tree + " to the ordinary account";
            return;
        }
        if (setgroups(0, nullptr) != 0) return;
        switched_ = true;
        // Real and effective both, as a check of access() goes by the real user.
        ok_ = setresgid(kOrdinaryAccount.gid, kOrdinaryAccount.gid, -1) == 0 &&
              setresuid(kOrdinaryAccount.uid, kOrdinaryAccount.uid, -1) == 0;
        if (ok_ && access(tree.c_str(), R_OK | W_OK | X_OK) != 0) {
            ok_ = false;
            problem_ = "the ordinary account cannot reach " + tree +
                       ": a folder on its way may be entered by root only (TMPDIR?)";
        }
    }
    ~AsOrdinaryUser() {
        if (!switched_) return;
        // Back to root: the user first, whose rights the group and groups need.
        if (setresuid(0, 0, -1) != 0 || setresgid(0, 0, -1) != 0 ||
            setgroups(groups_.size(), groups_.data()) != 0)
            _exit(97);  // a test process left without its rights may not go on
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // Whether this process now meets the file system as an ordinary user; if not, why.
    bool ok() const { return ok_; }
    std::string problem() const { return ok_ ? std::string() : problem_; }

private:
    static bool giveAway(const std::string& tree) {
        return nftw(
                   tree.c_str(),
                   [](const char* path, const struct stat*, int, FTW*) {
                       return lchown(path, kOrdinaryAccount.uid, kOrdinaryAccount.gid);
                   },
                   16, FTW_PHYS) == 0;
    }

    std::vector<gid_t> groups_;
    bool switched_ = false;
    bool ok_ = false;
    std::string problem_ = "could not become the ordinary account";
};

}  // namespace pallix::test

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Caller.h"

namespace pallix::porthelper {

// The polkit action that the service asks about: driving the encoder on the keyboard line.
inline constexpr char kAction[] = "org.pallix.uploader.drive-encoder";

// What polkit says of a caller now.
struct Verdict {
    enum class Kind {
        Allowed,
        Denied,
        Absent,  // polkit could not be asked: it is not running, or the system bus is not there
    };
    Kind kind = Kind::Denied;
    std::string detail;  // for Absent: why it could not be asked
};

// Who decides whether a caller may drive the encoder: polkit over the system bus in the service,
// a stand-in in the tests' build (chosen by the build, one source file each).
class Authority {
public:
    virtual ~Authority() = default;
    // Asks about `caller` for kAction, without interaction (the service has no agent to ask).
    virtual Verdict check(const Caller& caller) = 0;
};

// Tells when logind's state changes (a session becomes active or not, begins or ends): the
// descriptor becomes readable.
class SessionWatch {
public:
    virtual ~SessionWatch() = default;
    // The descriptor to watch; -1 when there is nothing to watch.
    virtual int descriptor() const = 0;
    // Takes the change that made the descriptor readable.
    virtual void flush() = 0;
};

// The build's own.
std::unique_ptr<Authority> makeAuthority();
std::unique_ptr<SessionWatch> makeSessionWatch();
// The caller of a connection that is not a socket: nothing in the service, which systemd starts
// with a socket alone.
std::optional<Caller> callerOfPipe();

// polkit's CheckAuthorization over the system bus (sd-bus), and logind's own watch (sd-login).
std::unique_ptr<Authority> makePolkitAuthority();
std::unique_ptr<SessionWatch> makeLogindWatch();

// Whether `caller` may drive the encoder now: root always, without asking; anyone else as
// `authority` says.
Verdict decide(const Caller& caller, Authority& authority);

// What the user is told when the service refuses the caller for `verdict` (Denied or Absent).
std::string authorityMessage(const Verdict& verdict);

}  // namespace pallix::porthelper

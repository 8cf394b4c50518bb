/*
 * Decides whether a connection's caller is served and words the refusal: root (uid 0) is let
 * through without consulting the authority, so it is served even when polkit is absent, and
 * everyone else gets the authority's verdict. Both messages end with the same simulator hint.
 */
#include "Authority.h"

#include "platform/PortWire.h"

namespace pallix::porthelper {

Verdict decide(const Caller& caller, Authority& authority) {
    if (caller.uid == 0) return {Verdict::Kind::Allowed, {}};
    return authority.check(caller);
}

std::string authorityMessage(const Verdict& verdict) {
    const std::string trySimulator = portwire::kTrySimulator;
    if (verdict.kind == Verdict::Kind::Absent)
        return "The uploader may not drive the encoder from this account: polkit, which decides "
               "who besides root may, is not running (" +
               verdict.detail +
               "), and without it the port service serves root alone.\n\nInstall and start "
               "polkit (the package polkitd: sudo apt install polkitd), or upload as root. " +
               trySimulator;
    // Every kind other than Absent, Denied in practice, gets this text, which names the polkit
    // action asked about.
    return "The uploader may not drive the encoder from here: polkit does not allow it (action " +
           std::string(kAction) +
           "). By default only the user of the machine's active local session may, and root; "
           "a remote log-in (SSH), a session in the background or a program outside any session "
           "may not.\n\nUpload from the session at the machine's screen and keyboard, or ask the "
           "administrator to allow this account with a polkit rule. " +
           trySimulator;
}

}  // namespace pallix::porthelper

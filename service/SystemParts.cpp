// The service's own deciders: polkit and logind.
#include "Authority.h"

namespace pallix::porthelper {

std::unique_ptr<Authority> makeAuthority() {
    return makePolkitAuthority();
}

std::unique_ptr<SessionWatch> makeSessionWatch() {
    return makeLogindWatch();
}

std::optional<Caller> callerOfPipe() {
    return std::nullopt;
}

}  // namespace pallix::porthelper

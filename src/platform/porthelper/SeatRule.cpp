/*
 * Decides whether the port helper may serve a user, from who started it and logind's reading of
 * kSeat, and words any refusal. Root is served before the seat is looked at; a seat logind keeps
 * no state of, or one with no active session, serves anyone; any other read error refuses everyone
 * else; otherwise only the active session's user is served.
 */
#include "SeatRule.h"

#include <cerrno>
#include <cstring>

#include "HelperAccess.h"
#include "PortWire.h"

namespace pallix::porthelper {

namespace {

// A user with no name shows as its number alone, as "the user 1001"; a named one as "name (user
// 1001)".
std::string named(unsigned user) {
    const std::string name = userName(user);
    return name.empty() ? "the user " + std::to_string(user)
                        : name + " (user " + std::to_string(user) + ")";
}

}  // namespace

std::string seatRefusal(unsigned caller, const SeatState& seat) {
    if (caller == 0) return {};
    if (seat.result == -ENXIO || seat.result == -ENODATA) return {};
    const std::string rule =
        "The port helper serves only the user at the machine, the user of the session active on "
        "its seat " +
        std::string(kSeat) +
        ", or anyone while nobody is logged in at it: no other account may take or read the "
        "keyboard of whoever sits there.";
    // strerror takes a positive errno value, so the sign of the result is turned back.
    if (seat.result < 0)
        return "The uploader cannot tell who is at this machine: the port helper could not read "
               "logind's state of the seat " +
               std::string(kSeat) + " (" + std::strerror(-seat.result) + "). " + rule +
               "\n\nCheck that systemd-logind runs (systemctl status systemd-logind), then start "
               "the uploader again. " +
               portwire::kTrySimulator;
    if (seat.activeUser == caller) return {};
    return "The uploader may not use the keyboard line from this account: " +
           named(seat.activeUser) + " is logged in at this machine, and the uploader runs as " +
           named(caller) + ". " + rule +
           "\n\nUpload from the session of the user at the machine, or while nobody is logged in "
           "at it (a cabinet uploads at boot, before the log-in, with a systemd service). " +
           portwire::kTrySimulator;
}

}  // namespace pallix::porthelper

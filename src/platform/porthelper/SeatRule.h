#pragma once

#include <memory>
#include <string>

namespace pallix::porthelper {

// The seat that the keyboard controller's keyboard belongs to: logind gives a machine's built-in
// devices to seat0, which always exists where logind runs.
inline constexpr char kSeat[] = "seat0";

// What logind tells of kSeat, as sd_seat_get_active() gives it: `result` 0 and the user of the
// session active on the seat, or a negative errno value (-ENXIO: logind keeps no state of the
// seat, as where logind does not run; -ENODATA: no session is active on it).
struct SeatState {
    int result = 0;
    unsigned activeUser = 0;
};

// Who asks and who sits at the machine: logind itself (sd-login) in the helper, the tests'
// stand-in in their build, one source file each.
class LoginSeat {
public:
    virtual ~LoginSeat() = default;
    // The user who started the helper, as it was at start, before the helper changed its user.
    virtual unsigned caller() const = 0;
    // What logind tells of kSeat now.
    virtual SeatState state() = 0;
};

// Made at start, before the helper gives up its privileges.
std::unique_ptr<LoginSeat> makeLoginSeat();

// Empty when `caller` may be served, else the message for the user. The helper serves root, and
// anyone else only when they are the user at the machine (the user of the session active on
// kSeat) or when nobody is (no session active, or no logind, where membership of the helper's
// group alone decides). A state that cannot be read serves nobody but root.
std::string seatRefusal(unsigned caller, const SeatState& seat);

}  // namespace pallix::porthelper

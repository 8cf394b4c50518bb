// The port helper's test stand-in for logind. Set by the environment that the helper starts with
// (read before the helper empties it):
//   PALLIX_PORT_CALLER  the user taken as the one who started the helper (its real user when
//                       unset)
//   PALLIX_PORT_SEAT    what logind tells of seat0: the user whose session is active on it,
//                       "none" when no session is, "unreadable" when its state cannot be read
//                       (EACCES); unset, as where logind does not run
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "SeatRule.h"

namespace pallix::porthelper {

namespace {

class RecordingSeat : public LoginSeat {
public:
    RecordingSeat() {
        const char* caller = std::getenv("PALLIX_PORT_CALLER");
        caller_ =
            caller && *caller ? static_cast<unsigned>(std::strtoul(caller, nullptr, 10)) : getuid();
        const char* given = std::getenv("PALLIX_PORT_SEAT");
        const std::string seat = given ? given : "";
        if (seat.empty())
            state_.result = -ENXIO;
        else if (seat == "none")
            state_.result = -ENODATA;
        else if (seat == "unreadable")
            state_.result = -EACCES;
        else
            state_.activeUser = static_cast<unsigned>(std::strtoul(seat.c_str(), nullptr, 10));
    }
    unsigned caller() const override { return caller_; }
    SeatState state() override { return state_; }

private:
    unsigned caller_ = 0;
    SeatState state_;
};

}  // namespace

std::unique_ptr<LoginSeat> makeLoginSeat() {
    return std::make_unique<RecordingSeat>();
}

}  // namespace pallix::porthelper

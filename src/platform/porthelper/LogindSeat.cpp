// logind's own account of the seat, through its library sd-login, which reads the state that
// logind keeps under /run/systemd.
#include <systemd/sd-login.h>
#include <unistd.h>

#include "SeatRule.h"

namespace pallix::porthelper {

namespace {

class LogindSeat : public LoginSeat {
public:
    unsigned caller() const override { return caller_; }
    SeatState state() override {
        uid_t user = 0;
        const int result = sd_seat_get_active(kSeat, nullptr, &user);
        return {result < 0 ? result : 0, static_cast<unsigned>(user)};
    }

private:
    const uid_t caller_ = getuid();
};

}  // namespace

std::unique_ptr<LoginSeat> makeLoginSeat() {
    return std::make_unique<LogindSeat>();
}

}  // namespace pallix::porthelper

// polkit's decision over the system bus with sd-bus, and logind's changes with sd-login: the
// libraries of libsystemd, the service's only library besides the C library's.
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include <cerrno>
#include <cstring>

#include "Authority.h"

namespace pallix::porthelper {

namespace {

// How long a question to polkit may take: the line may be held meanwhile (a change of session
// in the middle of an exchange).
constexpr std::uint64_t kAnswerBoundUs = 3'000'000;

// The errors that say nobody answers for polkit on the bus.
bool nobodyAnswers(const sd_bus_error& error) {
    return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_SERVER) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_DISCONNECTED);
}

class PolkitAuthority : public Authority {
public:
    ~PolkitAuthority() override { sd_bus_flush_close_unref(bus_); }

    Verdict check(const Caller& caller) override {
        if (!bus_) {
            if (const int result = sd_bus_open_system(&bus_); result < 0) {
                bus_ = nullptr;
                return {Verdict::Kind::Absent,
                        std::string("the system bus cannot be reached: ") + std::strerror(-result)};
            }
            sd_bus_set_method_call_timeout(bus_, kAnswerBoundUs);
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The subject is the process, by id and start time, with its user: polkit looks up its
        // session and seat itself. No details, no interaction, no cancellation id.
        int result = sd_bus_call_method(
            bus_, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
            "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", &error, &reply,
            "(sa{sv})sa{ss}us", "unix-process", 3, "pid", "u",
            static_cast<std::uint32_t>(caller.pid), "start-time", "t",
            static_cast<std::uint64_t>(caller.startTime), "uid", "i",
            static_cast<std::int32_t>(caller.uid), kAction, 0, 0u, "");
        Verdict verdict;
        if (result < 0) {
            const std::string why = error.message ? error.message : std::strerror(-result);
            verdict = {nobodyAnswers(error) || result == -ENOTCONN || result == -ECONNRESET
                           ? Verdict::Kind::Absent
                           : Verdict::Kind::Denied,
                       why};
            if (verdict.kind == Verdict::Kind::Absent) {
                // Asked again on a new connection next time, when polkit may be back.
                sd_bus_flush_close_unref(bus_);
                bus_ = nullptr;
            }
        } else {
            int authorized = 0;
            int challenge = 0;
            result = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
            if (result >= 0) result = sd_bus_message_read(reply, "bb", &authorized, &challenge);
            verdict = result >= 0 && authorized
                          ? Verdict{Verdict::Kind::Allowed, {}}
                          : Verdict{Verdict::Kind::Denied,
                                    result < 0 ? std::string("polkit's answer could not be read")
                                               : std::string()};
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return verdict;
    }

private:
    sd_bus* bus_ = nullptr;
};

class LogindWatch : public SessionWatch {
public:
    LogindWatch() {
        if (sd_login_monitor_new(nullptr, &monitor_) < 0) monitor_ = nullptr;
    }
    ~LogindWatch() override { sd_login_monitor_unref(monitor_); }
    int descriptor() const override { return monitor_ ? sd_login_monitor_get_fd(monitor_) : -1; }
    void flush() override {
        if (monitor_) sd_login_monitor_flush(monitor_);
    }

private:
    sd_login_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<Authority> makePolkitAuthority() {
    return std::make_unique<PolkitAuthority>();
}

std::unique_ptr<SessionWatch> makeLogindWatch() {
    return std::make_unique<LogindWatch>();
}

}  // namespace pallix::porthelper

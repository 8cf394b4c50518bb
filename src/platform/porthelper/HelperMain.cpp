// pallix-port: the only part of the uploader that may hold a right. It takes the keyboard
// controller's two ports and opens the keyboard line's input device, gives up every privilege,
// refuses anyone but root and the user at the machine (SeatRule.h), takes the machine's lock that
// keeps a second helper away, and then serves pallix-uploader's requests over its standard input
// and output (see PortWire.h) until that input closes. Any other input ends it with the reason on
// standard error and a non-zero exit code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "HelperAccess.h"
#include "LineDevice.h"
#include "LineExchange.h"
#include "LineMessage.h"
#include "MachineLock.h"
#include "PortIo.h"
#include "PortRequest.h"
#include "PortWire.h"
#include "Privileges.h"
#include "RequestStream.h"
#include "SeatRule.h"

namespace {

using namespace pallix;
using namespace pallix::porthelper;

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            // The answers are not read (see serve): waited for as long as a silent caller keeps
            // an exchange, then given up.
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, portwire::kIdleBoundMs) > 0) continue;
            errno = ETIMEDOUT;
            return false;
        }
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int fail(const std::string& reason) {
    const std::string line = "pallix-port: " + reason + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
    return 1;
}

std::string ownPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "pallix-port";
}

// Tells the uploader why it cannot be served, and ends. The uploader shows the message: its
// standard error, which the helper shares, does not get it a second time.
int refuseToServe(const std::string& message) {
    const std::string greeting = static_cast<char>(portwire::kNoAccess) + message;
    return writeAll(STDOUT_FILENO, greeting.data(), greeting.size()) ? 1 : fail(message);
}

// The greeting after the ports were taken: ready, and the state of the keyboard line.
std::string greeting(int lineError, const std::string& where, const std::string& path) {
    std::string text{static_cast<char>(portwire::kReady), static_cast<char>(portwire::kVersion)};
    if (lineError == 0) return text + static_cast<char>(portwire::kLineOpen);
    std::string message = lineMissingMessage(lineError, where, path);
    message.resize(std::min(message.size(), portwire::kMessageBound));
    return text + static_cast<char>(portwire::kLineMissing) +
           static_cast<char>(message.size() & 0xFF) + static_cast<char>(message.size() >> 8) +
           message;
}

int serveRequests(PortIo& io, LineExchange& line) {
    std::uint8_t buffer[64];
    RequestStream requests;
    for (;;) {
        // The helper's own clock ends an exchange, whatever the uploader sends or does not.
        line.checkBounds();
        // The line's device is watched only while an exchange runs.
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {line.watched(), POLLIN, 0}};
        const int ready = poll(watched, 2, line.msUntilBound());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0)
            return fail(std::string("cannot wait for requests: ") + std::strerror(errno));
        if (ready == 0) continue;
        if (watched[1].revents != 0) {
            const std::string keys = line.readKeys();
            if (!writeAll(STDOUT_FILENO, keys.data(), keys.size()))
                return fail(std::string("cannot answer: ") + std::strerror(errno));
        }
        if (watched[0].revents == 0) continue;
        const ssize_t size = read(STDIN_FILENO, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return fail(std::string("cannot read a request: ") + std::strerror(errno));
        line.checkBounds();
        const std::optional<Outcome> taken =
            requests.take(buffer, static_cast<std::size_t>(size), io, line);
        if (!taken) continue;
        const Outcome& outcome = *taken;
        switch (outcome.kind) {
            case Outcome::Kind::End:
                return 0;
            case Outcome::Kind::Refuse:
                return fail("refused " + outcome.reason + "; it serves pallix-uploader only");
            case Outcome::Kind::Answer:
                if (!writeAll(STDOUT_FILENO, outcome.answer.data(), outcome.answer.size()))
                    return fail(std::string("cannot answer: ") + std::strerror(errno));
                break;
        }
    }
}

// Serves until the requests end or cannot go on; however it ends, an exchange that runs lets the
// line go only after its keys are up, as after kEndExchange. A caller that leaves its answers
// unread would otherwise stop the helper in a write, and with it the helper's clock, while it
// holds the line: the answers are written without blocking.
int serve(PortIo& io, LineExchange& line) {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(std::string("cannot answer without blocking: ") + std::strerror(errno));
    const int code = serveRequests(io, line);
    line.close();
    return code;
}

}  // namespace

int main() {
    closeInheritedDescriptors();
    // An uploader that went away is a failed write, after which the line is let go in order, not
    // a signal that ends the helper with a key of a reply down.
    signal(SIGPIPE, SIG_IGN);
    if (isatty(STDIN_FILENO))
        return fail(
            "standard input is a terminal; this helper is started by pallix-uploader and reads "
            "its requests from a pipe");
    // Who started it, taken before it changes its user; who sits at the machine is asked after.
    const std::unique_ptr<LoginSeat> seat = makeLoginSeat();
    const std::unique_ptr<PortIo> io = makePortIo();
    Refusal refusal;
    refusal.error = requestPorts(*io);
    // Under the kernel's lockdown the ports are refused with EPERM as for a missing right.
    if (refusal.error == EPERM) refusal.lockdown = lockdownMode(readSmallFile(io->lockdownFile()));
    // The line's device is opened with the right the helper was given, which the open alone
    // needs: reading an open device takes none.
    const std::unique_ptr<LineDevice> device = makeLineDevice();
    std::string where;
    const int lineError = refusal.error == 0 ? device->open(where) : ENODEV;
    // So is the machine's lock file, which only root may read.
    LockFile lockFile = openLockFile(io->lockFile());
    if (const std::string problem = dropPrivileges(); !problem.empty())
        return fail("cannot give up its privileges: " + problem);
    clearInheritedState();
    if (const std::string refused = seatRefusal(seat->caller(), seat->state()); !refused.empty())
        return refuseToServe(refused);
    if (refusal.error != 0) {
        refusal.helperPath = ownPath();
        refusal.user = userName(getuid());
        return refuseToServe(noAccessMessage(refusal));
    }
    // Held until the helper ends: one helper at a time talks to the keyboard controller.
    const MachineLock lock(std::move(lockFile), io->lockName(), std::chrono::milliseconds(1000));
    if (!lock.held()) return refuseToServe(lockMessage(lock, ownPath()));
    const std::string ready = greeting(lineError, where, ownPath());
    if (!writeAll(STDOUT_FILENO, ready.data(), ready.size()))
        return fail(std::string("cannot answer: ") + std::strerror(errno));
    LineExchange line(lineError == 0 ? device.get() : nullptr);
    return serve(*io, line);
}

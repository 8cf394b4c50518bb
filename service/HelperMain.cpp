// pallix-port: the port service, the only part of the uploader that holds a right. systemd starts
// it for each connection to its socket (pallix-port.socket, Accept=yes), under an account of its
// own with the capability of the ports alone, the connection as its standard input and output.
// It takes the caller from the socket's peer, serves only a caller that polkit allows (root
// always), takes the keyboard controller's two ports, opens the keyboard line's input device,
// takes the machine's lock that keeps a second connection away, and then serves pallix-uploader's
// requests (see PortWire.h) until the connection closes. Any other input ends it with the reason
// on standard error (the journal) and a non-zero exit code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Authority.h"
#include "Caller.h"
#include "HelperAccess.h"
#include "LineDevice.h"
#include "LineExchange.h"
#include "LineMessage.h"
#include "MachineLock.h"
#include "PortIo.h"
#include "PortRequest.h"
#include "RequestStream.h"
#include "platform/PortWire.h"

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

std::string described(const Caller& caller) {
    return "process " + std::to_string(caller.pid) + " of user " + std::to_string(caller.uid);
}

// Tells the uploader why it cannot be served, notes it in the journal, and ends.
int refuseToServe(const Caller& caller, const std::string& message) {
    fail("refused " + described(caller) + ": " + message.substr(0, message.find('\n')));
    std::string greeting = static_cast<char>(portwire::kNoAccess) + message;
    greeting.resize(std::min(greeting.size(), portwire::kMessageBound + 1));
    return writeAll(STDOUT_FILENO, greeting.data(), greeting.size()) ? 1 : fail(message);
}

// The greeting after the ports were taken: ready, and the state of the keyboard line.
std::string greeting(int lineError, const std::string& where) {
    std::string text{static_cast<char>(portwire::kReady), static_cast<char>(portwire::kVersion)};
    if (lineError == 0) return text + static_cast<char>(portwire::kLineOpen);
    std::string message = lineMissingMessage(lineError, where);
    message.resize(std::min(message.size(), portwire::kMessageBound));
    return text + static_cast<char>(portwire::kLineMissing) +
           static_cast<char>(message.size() & 0xFF) + static_cast<char>(message.size() >> 8) +
           message;
}

// What the connection is served with: the ports, the line, and the caller's session as logind
// tells its changes and polkit judges them.
struct Served {
    PortIo& io;
    LineExchange& line;
    SessionWatch& sessions;
    // Whether the caller may still hold the line.
    std::function<bool()> allowed;
};

int serveRequests(Served& served) {
    LineExchange& line = served.line;
    std::uint8_t buffer[64];
    RequestStream requests;
    for (;;) {
        // The helper's own clock ends an exchange, whatever the uploader sends or does not.
        line.checkBounds();
        // The line's device, and logind's changes, are watched only while an exchange runs.
        pollfd watched[3] = {{STDIN_FILENO, POLLIN, 0},
                             {line.watched(), POLLIN, 0},
                             {line.running() ? served.sessions.descriptor() : -1, POLLIN, 0}};
        const int ready = poll(watched, 3, line.msUntilBound());
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0)
            return fail(std::string("cannot wait for requests: ") + std::strerror(errno));
        if (ready == 0) continue;
        if (watched[2].revents != 0) {
            served.sessions.flush();
            // A session that became inactive or ended: polkit judges the caller again, and a no
            // ends the exchange at once, with its keys up.
            if (line.running() && !served.allowed()) line.revoke();
        }
        if (watched[1].revents != 0) {
            const std::string keys = line.readKeys();
            if (!writeAll(STDOUT_FILENO, keys.data(), keys.size()))
                return fail(std::string("cannot answer: ") + std::strerror(errno));
        }
        if (watched[0].revents == 0) continue;
        const ssize_t size = read(STDIN_FILENO, buffer, sizeof buffer);
        if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (size < 0) return fail(std::string("cannot read a request: ") + std::strerror(errno));
        line.checkBounds();
        const std::optional<Outcome> taken =
            requests.take(buffer, static_cast<std::size_t>(size), served.io, line);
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
int serve(Served& served) {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(std::string("cannot answer without blocking: ") + std::strerror(errno));
    const int code = serveRequests(served);
    served.line.close();
    return code;
}

}  // namespace

int main() {
    // A caller that went away is a failed write, after which the line is let go in order, not a
    // signal that ends the helper with a key of a reply down.
    signal(SIGPIPE, SIG_IGN);
    int error = 0;
    std::optional<Caller> caller = connectionCaller(STDIN_FILENO, error);
    if (!caller && error == ENOTSOCK) caller = callerOfPipe();
    if (!caller)
        return fail(error == ENOTSOCK || error == ENOTCONN
                        ? std::string("its standard input is not a connection: systemd starts it "
                                      "for each connection to ") +
                              portwire::kServiceSocket + " (pallix-port.socket)"
                        : std::string("cannot tell which process connected: ") +
                              std::strerror(error));
    // Asked before anything is touched: polkit, for the caller's session (root always).
    const std::unique_ptr<Authority> authority = makeAuthority();
    if (const Verdict verdict = decide(*caller, *authority); verdict.kind != Verdict::Kind::Allowed)
        return refuseToServe(*caller, authorityMessage(verdict));
    const std::unique_ptr<PortIo> io = makePortIo();
    Refusal refusal;
    refusal.error = requestPorts(*io);
    // Under the kernel's lockdown the ports are refused with EPERM as for a missing right.
    if (refusal.error == EPERM) refusal.lockdown = lockdownMode(readSmallFile(io->lockdownFile()));
    if (refusal.error != 0) return refuseToServe(*caller, noAccessMessage(refusal));
    const std::unique_ptr<LineDevice> device = makeLineDevice();
    std::string where;
    const int lineError = device->open(where);
    // Held until the helper ends: one connection at a time talks to the keyboard controller.
    const MachineLock lock(openLockFile(io->lockFile()), io->lockName(),
                           std::chrono::milliseconds(1000));
    if (!lock.held()) return refuseToServe(*caller, lockMessage(lock));
    const std::string ready = greeting(lineError, where);
    if (!writeAll(STDOUT_FILENO, ready.data(), ready.size()))
        return fail(std::string("cannot answer: ") + std::strerror(errno));
    LineExchange line(lineError == 0 ? device.get() : nullptr);
    const auto allowed = [&] { return decide(*caller, *authority).kind == Verdict::Kind::Allowed; };
    // At every start of an exchange, polkit is asked again.
    line.permit = [&] { return allowed() ? portwire::kHeld : portwire::kNotAuthorized; };
    const std::unique_ptr<SessionWatch> sessions = makeSessionWatch();
    Served served{*io, line, *sessions, allowed};
    return serve(served);
}

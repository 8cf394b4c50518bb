// pallix-port: the only part of the uploader that may hold a right. It takes the keyboard
// controller's ports, gives up every privilege and then serves pallix-uploader's requests over
// its standard input and output (see PortWire.h) until that input closes. Any other input ends
// it with the reason on standard error and a non-zero exit code.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "PortIo.h"
#include "PortRequest.h"
#include "PortWire.h"
#include "Privileges.h"
#include "platform/PortAccess.h"

namespace {

using namespace pallix;
using namespace pallix::porthelper;

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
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

// The path as one word for a POSIX shell.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string noAccessMessage(int error, const std::string& path) {
    const std::string reason =
        "The uploader cannot reach the keyboard controller: its port helper was refused access to "
        "the I/O ports 0x60 to 0x64 (" +
        std::string(std::strerror(error)) + ").\n\n";
    const std::string trySimulator = portwire::kTrySimulator;
    // Only a missing right is mended with a right: elsewhere (a virtual machine or container that
    // keeps the ports to itself, a machine without them) no command here can help.
    if (error != EPERM && error != EACCES)
        return reason +
               "This system gives no program the keyboard controller's ports, as in many virtual "
               "machines and containers. Run the uploader on the PC whose keyboard line holds the "
               "encoder. " +
               trySimulator;
    return reason +
           "Give the port helper, and only the helper, the right once with\n"
           "    sudo setcap cap_sys_rawio+ep " +
           shellWord(path) + "\nor let the helper run as root, then start the uploader again. " +
           trySimulator;
}

int serve(PortIo& io) {
    std::uint8_t buffer[64];
    for (;;) {
        const ssize_t size = read(STDIN_FILENO, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return fail(std::string("cannot read a request: ") + std::strerror(errno));
        const Outcome outcome = handleRequest(buffer, static_cast<std::size_t>(size), io);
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

}  // namespace

int main() {
    if (isatty(STDIN_FILENO))
        return fail(
            "standard input is a terminal; this helper is started by pallix-uploader and reads "
            "its requests from a pipe");
    const std::string path = ownPath();
    const std::unique_ptr<PortIo> io = makePortIo();
    const int error = io->requestAccess(kDataPort, kStatusPort - kDataPort + 1);
    if (const std::string problem = dropPrivileges(); !problem.empty())
        return fail("cannot give up its privileges: " + problem);
    clearInheritedState();
    if (error != 0) {
        const std::string message = noAccessMessage(error, path);
        const std::string greeting = static_cast<char>(portwire::kNoAccess) + message;
        writeAll(STDOUT_FILENO, greeting.data(), greeting.size());
        return fail(message);
    }
    const std::uint8_t ready[] = {portwire::kReady, portwire::kVersion};
    if (!writeAll(STDOUT_FILENO, ready, sizeof ready))
        return fail(std::string("cannot answer: ") + std::strerror(errno));
    return serve(*io);
}

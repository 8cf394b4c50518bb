#include "HelperAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LineMessage.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

int requestPorts(PortIo& io) {
    using portwire::kDataPort;
    using portwire::kStatusPort;
    if (const int error = io.requestAccess(kDataPort, 1); error != 0) return error;
    return io.requestAccess(kStatusPort, 1);
}

std::string lockdownMode(const std::string& text) {
    const std::size_t open = text.find('[');
    if (open == std::string::npos) return {};
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos) return {};
    const std::string mode = text.substr(open + 1, close - open - 1);
    return mode == "none" ? std::string() : mode;
}

std::string readSmallFile(const std::string& path, int folder) {
    const int fd = openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    char text[1024];
    ssize_t size;
    do {
        size = read(fd, text, sizeof text);
    } while (size < 0 && errno == EINTR);
    close(fd);
    return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::string noAccessMessage(const Refusal& refusal) {
    const std::string trySimulator = portwire::kTrySimulator;
    const std::string because = " (" + std::string(std::strerror(refusal.error)) + ")";
    // The lockdown forbids the ports to every program, however it was started: no right helps.
    if (!refusal.lockdown.empty())
        return "The uploader cannot reach the keyboard controller: the kernel's lockdown (mode " +
               refusal.lockdown + ") forbids raw access to I/O ports to every program, root's too" +
               because +
               ".\n\nDebian's and Ubuntu's kernels turn the lockdown on by themselves on PCs "
               "that start with Secure Boot, and no right can change it. To "
               "use the encoder on this PC, turn Secure Boot off in the PC's firmware settings "
               "(or start a kernel without lockdown), then start the uploader again. " +
               trySimulator;
    const std::string reason =
        "The uploader cannot reach the keyboard controller: its port service was refused access to "
        "the I/O ports 0x60 and 0x64" +
        because + ".\n\n";
    // Only a missing right is mended with a right: elsewhere (a virtual machine or container that
    // keeps the ports to itself, a machine without them) no command here can help.
    if (refusal.error != EPERM && refusal.error != EACCES)
        return reason +
               "This system gives no program the keyboard controller's ports, as in many virtual "
               "machines and containers. Run the uploader on the PC whose keyboard line holds the "
               "encoder. " +
               trySimulator;
    // The service's unit gives it the capability: a service without it was changed or started
    // by hand.
    return reason + kServiceRemedy + " " + trySimulator;
}

}  // namespace pallix::porthelper

/*
 * Gives access to the keyboard controller's data and status ports on Linux through injected
 * IoPrimitives. The constructor asks once for the whole port range and keeps whether it was
 * granted and, when not, the message. Every read and write then goes through allowed(), which lets
 * only those two ports through and only after a grant; the 16-bit calls narrow to the byte calls.
 */
#include "DirectPortAccessLinux.h"

#include <cstring>

namespace pallix {

namespace {

std::string accessProblem(int error) {
    return std::string(
               "The uploader cannot reach the keyboard controller: access to the I/O ports "
               "0x60 and 0x64 was refused (") +
           std::strerror(error) +
           ").\n\nRun the uploader as root, or give it the right once with\n"
           "    sudo setcap cap_sys_rawio+ep <path to pallix-uploader>\n"
           "and start it again. To try the uploader without an encoder, start it with "
           "PALLIX_PORT=simulator.";
}

}  // namespace

DirectPortAccessLinux::DirectPortAccessLinux(std::unique_ptr<IoPrimitives> io)
    : io_(std::move(io)) {
    // One request covers 0x60 to 0x64.
    const int error = io_->requestAccess(kDataPort, kStatusPort - kDataPort + 1);
    granted_ = error == 0;
    if (!granted_) problem_ = accessProblem(error);
}

bool DirectPortAccessLinux::allowed(std::uint16_t port) const {
    return granted_ && (port == kDataPort || port == kStatusPort);
}

std::uint16_t DirectPortAccessLinux::Inp32(std::uint16_t port) {
    return PortIn(port);
}

void DirectPortAccessLinux::Out32(std::uint16_t port, std::uint16_t value) {
    // Only the low byte is written, e.g. 0x1AB writes 0xAB.
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t DirectPortAccessLinux::PortIn(std::uint16_t port) {
    // A refused grant or any other port reads 0.
    return allowed(port) ? io_->inb(port) : 0;
}

void DirectPortAccessLinux::PortOut(std::uint16_t port, std::uint8_t value) {
    if (allowed(port)) io_->outb(port, value);
}

std::unique_ptr<PortAccess> makeDirectPortAccess() {
    return std::make_unique<DirectPortAccessLinux>(makeKernelIoPrimitives());
}

}  // namespace pallix

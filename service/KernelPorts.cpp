// The kernel's port I/O on x86 Linux: the only place in the project that calls ioperm, inb and
// outb.
#include <sys/io.h>

#include <cerrno>

#include "PortIo.h"

namespace pallix::porthelper {

namespace {

class KernelPorts : public PortIo {
public:
    int requestAccess(unsigned long from, unsigned long count) override {
        return ::ioperm(from, count, 1) == 0 ? 0 : errno;
    }
    std::uint8_t inb(std::uint16_t port) override { return ::inb(port); }
    void outb(std::uint16_t port, std::uint8_t value) override { ::outb(value, port); }
};

}  // namespace

std::unique_ptr<PortIo> makePortIo() {
    return std::make_unique<KernelPorts>();
}

}  // namespace pallix::porthelper

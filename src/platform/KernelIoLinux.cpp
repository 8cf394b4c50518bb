// The kernel's port I/O on x86 Linux.
#include <sys/io.h>

#include <cerrno>

#include "DirectPortAccessLinux.h"

namespace pallix {

namespace {

// Passes each call straight to the kernel's port instructions.
class KernelIo : public IoPrimitives {
public:
    int requestAccess(unsigned long from, unsigned long count) override {
        // Grants the range from `from` for `count` ports: 0 on success, else ioperm's errno.
        return ::ioperm(from, count, 1) == 0 ? 0 : errno;
    }
    std::uint8_t inb(std::uint16_t port) override { return ::inb(port); }
    // The C library's outb takes the value first, then the port.
    void outb(std::uint16_t port, std::uint8_t value) override { ::outb(value, port); }
};

}  // namespace

std::unique_ptr<IoPrimitives> makeKernelIoPrimitives() {
    return std::make_unique<KernelIo>();
}

}  // namespace pallix

// Machines without x86 port I/O have no keyboard controller to reach.
#include <cerrno>

#include "DirectPortAccessLinux.h"

namespace pallix {

namespace {

class NoPortIo : public IoPrimitives {
public:
    int requestAccess(unsigned long, unsigned long) override { return ENOSYS; }
    std::uint8_t inb(std::uint16_t) override { return 0; }
    void outb(std::uint16_t, std::uint8_t) override {}
};

}  // namespace

std::unique_ptr<IoPrimitives> makeKernelIoPrimitives() {
    return std::make_unique<NoPortIo>();
}

}  // namespace pallix

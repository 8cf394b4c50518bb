// Machines without x86 port I/O have no keyboard controller to reach.
#include <cerrno>

#include "PortIo.h"

namespace pallix::porthelper {

namespace {

class NoPorts : public PortIo {
public:
    int requestAccess(unsigned long, unsigned long) override { return ENOSYS; }
    std::uint8_t inb(std::uint16_t) override { return 0; }
    void outb(std::uint16_t, std::uint8_t) override {}
};

}  // namespace

std::unique_ptr<PortIo> makePortIo() {
    return std::make_unique<NoPorts>();
}

}  // namespace pallix::porthelper

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/PortWire.h"

namespace pallix::porthelper {

// What the helper takes from the kernel. The real helper's kernel port I/O and the tests' recording
// stand-in are chosen by the build, one source file each.
class PortIo {
public:
    virtual ~PortIo() = default;
    // Asks for access to `count` ports from `from`; 0 on success, else an errno value.
    virtual int requestAccess(unsigned long from, unsigned long count) = 0;
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;

    // The file in which the kernel names its lockdown mode, e.g. "none [integrity]
    // confidentiality".
    virtual std::string lockdownFile() const { return "/sys/kernel/security/lockdown"; }
    // The machine's lock file, and the abstract socket name held where that file is missing
    // (MachineLock.h).
    virtual std::string lockFile() const { return portwire::kLockFile; }
    virtual std::string lockName() const { return portwire::kLockName; }
};

std::unique_ptr<PortIo> makePortIo();

}  // namespace pallix::porthelper

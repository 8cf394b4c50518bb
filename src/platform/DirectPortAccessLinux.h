#pragma once

#include <memory>

#include "PortAccess.h"

namespace pallix {

// What the direct backend takes from the kernel; replaced by a fake in tests.
class IoPrimitives {
public:
    virtual ~IoPrimitives() = default;
    // Asks for access to `count` ports from `from`; 0 on success, else an errno value.
    virtual int requestAccess(unsigned long from, unsigned long count) = 0;
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;
};

std::unique_ptr<IoPrimitives> makeKernelIoPrimitives();

// Port access through ioperm with inb/outb on 0x60 and 0x64. Without the right
// (not root, no CAP_SYS_RAWIO) problem() says so, writes do nothing and reads give 0.
class DirectPortAccessLinux : public PortAccess {
public:
    explicit DirectPortAccessLinux(std::unique_ptr<IoPrimitives> io);

    std::uint16_t Inp32(std::uint16_t port) override;
    void Out32(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t PortIn(std::uint16_t port) override;
    void PortOut(std::uint16_t port, std::uint8_t value) override;
    std::string problem() const override { return problem_; }

private:
    bool allowed(std::uint16_t port) const;

    std::unique_ptr<IoPrimitives> io_;
    bool granted_ = false;
    std::string problem_;
};

}  // namespace pallix

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KeyLine.h"
#include "PortWire.h"

namespace pallix {

// The keyboard controller's two I/O ports.
using portwire::kDataPort;
using portwire::kStatusPort;

// Byte-wide port access: the four operations of the two port libraries.
// tessport.dll (NT family) offers Inp32/Out32, kestrel.DLL (9x family) PortIn/PortOut.
// Each operation is one immediate, non-blocking I/O access.
class PortAccess {
public:
    virtual ~PortAccess() = default;

    virtual std::uint16_t Inp32(std::uint16_t port) = 0;
    virtual void Out32(std::uint16_t port, std::uint16_t value) = 0;
    virtual std::uint8_t PortIn(std::uint16_t port) = 0;
    virtual void PortOut(std::uint16_t port, std::uint8_t value) = 0;

    // Empty when the ports can be reached; otherwise what went wrong and what to do about it.
    virtual std::string problem() const { return {}; }

    // The keyboard line from which the encoder's replies are read, or none: the replies are then
    // read from the program's window, which must hold the keyboard focus for them.
    virtual KeyLine* keyLine() { return nullptr; }
    // Where the line should be read and cannot be: why, and what to do. Empty otherwise.
    virtual std::string lineProblem() const { return {}; }
};

// Tells the user, once, of a failure of the port backend that happens after start (a failure at
// start is its problem()).
using PortFailureReport = std::function<void(const std::string& message)>;

// The backend that reaches the real keyboard controller on this operating system.
std::unique_ptr<PortAccess> makeDirectPortAccess(PortFailureReport report = {});

}  // namespace pallix

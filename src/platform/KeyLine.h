#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pallix {

// The keyboard line as the port backend reads it: the key events that the encoder types on it,
// by the kernel's key code (linux/input-event-codes.h), during an exchange with the encoder only.
// An exchange runs from before the first byte of a handshake, an upload pass or a release until
// its wait for the reply has ended; meanwhile the line is kept from the rest of the system, so
// that the encoder's replies reach no other window or program.
class KeyLine {
public:
    enum class Press : std::uint8_t { Up = 0, Down = 1, Repeat = 2 };
    struct Key {
        std::uint16_t code;  // the kernel's key code: the key's position, whatever the layout
        Press press;
        bool operator==(const Key&) const = default;
    };

    virtual ~KeyLine() = default;

    virtual void beginExchange() = 0;
    virtual void endExchange() = 0;
    // Why the exchange that runs, or ran last, did not hold the line (it was refused, or the
    // line's keeper ended it early), as a message for the user that says what to do; empty while
    // it holds. Nothing of the device can be read in such an exchange, and nothing is sent.
    virtual std::string exchangeProblem() const { return {}; }

    // Each key event of the line during an exchange, as it arrives.
    std::function<void(const Key&)> onKey;
};

// The message for the user when an exchange does not hold the line, by the port service's answer
// (portwire::kKeyHeldDown ... kSessionEnded): why, and what to do.
std::string lineExchangeMessage(std::uint8_t reason);

}  // namespace pallix

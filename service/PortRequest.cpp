/*
 * Checks one request from the uploader and turns it into an Outcome: either a refusal with a
 * reason, or a two-byte answer that starts with kDone. The size is checked first, then the
 * operation, port and value. Only a status read and a data write can reach `io`, and only when
 * `line` returns kHeld; beginning and ending an exchange go to `line` alone.
 */
#include "PortRequest.h"

#include <cstdio>

#include "platform/PortWire.h"

namespace pallix::porthelper {

namespace {

// Both numbers are formatted as unsigned. A reason longer than the 160-byte buffer is cut short by
// snprintf rather than overflowing.
Outcome refuse(const char* format, unsigned a = 0, unsigned b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    Outcome outcome;
    outcome.kind = Outcome::Kind::Refuse;
    outcome.reason = text;
    return outcome;
}

Outcome answer(std::uint8_t value) {
    Outcome outcome;
    outcome.kind = Outcome::Kind::Answer;
    outcome.answer = {portwire::kDone, value};
    return outcome;
}

}  // namespace

Outcome handleRequest(const std::uint8_t* data, std::size_t size, PortIo& io, LineExchange& line) {
    using namespace portwire;
    // A default Outcome has kind End, which here means the input closed.
    if (size == 0) return {};
    if (size < kRequestSize)
        return refuse("a truncated request of %u bytes (a request has %u)",
                      static_cast<unsigned>(size), static_cast<unsigned>(kRequestSize));
    if (size > kRequestSize)
        return refuse("an oversized request of %u bytes or more (a request has %u)",
                      static_cast<unsigned>(size), static_cast<unsigned>(kRequestSize));
    const std::uint8_t operation = data[0];
    // The port is little-endian: bytes 0x34 then 0x12 give port 0x1234.
    const auto port = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    const std::uint8_t value = data[3];
    switch (operation) {
        case kReadStatus:
            if (port != kStatusPort)
                return refuse("a read of port 0x%X (only the status port 0x%X may be read)", port,
                              kStatusPort);
            if (value != 0) return refuse("a read request that carries a value (0x%X)", value);
            // While the helper has a line, only inside an exchange.
            if (const std::uint8_t refused = line.mayRead(); refused != kHeld)
                return answer(refused);
            // This is reached only when `line` returned kHeld. Any other value from `line` is sent
            // back in place of the port's byte.
            return answer(io.inb(port));
        case kWriteData:
            if (port != kDataPort)
                return refuse("a write to port 0x%X (only the data port 0x%X may be written)", port,
                              kDataPort);
            // While the helper has a line, only inside an exchange, which then takes the reply.
            if (const std::uint8_t refused = line.write(value); refused != kHeld)
                return answer(refused);
            io.outb(port, value);
            // A write has no value to report, so the answer's second byte is 0.
            return answer(0);
        case kBeginExchange:
        case kEndExchange:
            if (port != 0 || value != 0)
                return refuse("an exchange request that carries a port or a value (0x%X, 0x%X)",
                              port, value);
            // The answer carries whatever `line` returns for the begin or end.
            return answer(operation == kEndExchange ? line.end() : line.begin());
        default:
            return refuse("an unknown operation 0x%02X", operation);
    }
}

}  // namespace pallix::porthelper

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "PortIo.h"
#include "PortRequest.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

// The requests as they come from the pipe, one read at a time: a request may arrive in pieces,
// and is served once it is whole. Bytes beyond it before its answer (a second request sent
// without waiting) are refused, and so is a request cut off by the end of the input.
class RequestStream {
public:
    // Takes one read of `size` bytes (0: the input closed). Nothing while a request is still
    // incomplete; else what the read leads to, as handleRequest says.
    std::optional<Outcome> take(const std::uint8_t* data, std::size_t size, PortIo& io,
                                LineExchange& line);

private:
    std::array<std::uint8_t, portwire::kRequestSize> held_{};
    std::size_t count_ = 0;
};

}  // namespace pallix::porthelper

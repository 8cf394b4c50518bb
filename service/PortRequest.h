#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "LineExchange.h"
#include "PortIo.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {

// What one read from the uploader leads to.
struct Outcome {
    enum class Kind {
        Answer,  // the port was read or written, or an exchange begun or ended; send `answer`
        Refuse,  // `reason` says why; the helper ends
        End,     // the input closed; the helper ends
    };
    Kind kind = Kind::End;
    std::array<std::uint8_t, portwire::kAnswerSize> answer{};
    std::string reason;
};

// Serves one request of `size` bytes (0: the input closed). Only a read of the status port and a
// write to the data port that `line` lets through reach `io`, and only the start and the end of an
// exchange, those reads and writes reach `line`; everything else is refused and touches neither.
Outcome handleRequest(const std::uint8_t* data, std::size_t size, PortIo& io, LineExchange& line);

}  // namespace pallix::porthelper

#include "RequestStream.h"

#include <algorithm>
#include <vector>

namespace pallix::porthelper {

std::optional<Outcome> RequestStream::take(const std::uint8_t* data, std::size_t size, PortIo& io,
                                           LineExchange& line) {
    using portwire::kRequestSize;
    // The end of the input, or more than one request: handleRequest gives the reason.
    if (size == 0 || count_ + size > kRequestSize) {
        std::vector<std::uint8_t> all(held_.begin(), held_.begin() + count_);
        all.insert(all.end(), data, data + size);
        count_ = 0;
        return handleRequest(all.data(), all.size(), io, line);
    }
    std::copy(data, data + size, held_.begin() + count_);
    count_ += size;
    if (count_ < kRequestSize) return std::nullopt;
    count_ = 0;
    return handleRequest(held_.data(), kRequestSize, io, line);
}

}  // namespace pallix::porthelper

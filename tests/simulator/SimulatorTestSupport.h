#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "VirtualEventPump.h"
#include "link/Protocol.h"
#include "platform/PortAccess.h"
#include "simulator/KeySink.h"
#include "simulator/SimulatedEncoder.h"

namespace pallix::test {

// One key event that the simulated encoder typed.
struct Typed {
    int position;
    bool down;
    friend bool operator==(const Typed&, const Typed&) = default;
};

// Records what the encoder types; the record outlives the sink, which the encoder owns.
class RecordingKeySink : public sim::KeySink {
public:
    explicit RecordingKeySink(std::shared_ptr<std::vector<Typed>> record)
        : record_(std::move(record)) {}
    void key(int position, bool down) override { record_->push_back({position, down}); }

private:
    std::shared_ptr<std::vector<Typed>> record_;
};

using Codes = std::array<std::uint8_t, protocol::kInputs>;

// A simulated encoder on virtual time whose typing is recorded.
struct RecordedEncoder {
    explicit RecordedEncoder(sim::Options options = {})
        : typed(std::make_shared<std::vector<Typed>>()),
          encoder(pump, std::make_unique<RecordingKeySink>(typed), std::move(options)) {}

    // One message byte, as the keyboard controller carries it.
    void send(std::uint8_t byte) {
        encoder.Out32(kDataPort, protocol::kSetTypematic);
        encoder.Out32(kDataPort, byte);
    }
    // A whole upload as the program frames it: identify, the 72 codes and the mode byte,
    // identify, release; then lets the device finish typing and forgets what it typed.
    void program(const Codes& codes, std::uint8_t mode = 1) {
        send(protocol::kIdentify);
        for (std::uint8_t code : codes) send(code);
        send(mode);
        send(protocol::kIdentify);
        send(protocol::kRelease);
        settle();
    }
    // Lets the device type what it has to type, then forgets it.
    void settle() {
        pump.advance(1s);
        typed->clear();
    }
    // What the device typed during the next moment.
    std::vector<Typed> typing() {
        pump.advance(100ms);
        return std::exchange(*typed, {});
    }

    VirtualEventPump pump;
    std::shared_ptr<std::vector<Typed>> typed;
    sim::SimulatedEncoder encoder;
};

// A codeset whose input i holds the key at `keys[i % keys.size()]`.
template <std::size_t N>
Codes codesCycling(const std::array<std::uint8_t, N>& keys) {
    Codes codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = keys[i % N];
    return codes;
}

}  // namespace pallix::test

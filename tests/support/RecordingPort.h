#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/PortAccess.h"

namespace pallix::test {

// A port backend that records every call and touches no port. Status reads answer `status`.
class RecordingPort : public PortAccess {
public:
    struct Call {
        std::string op;  // "Inp32", "Out32", "PortIn", "PortOut"
        std::uint16_t port;
        std::uint16_t value;  // written, or read
        bool operator==(const Call&) const = default;
    };

    std::uint16_t Inp32(std::uint16_t port) override { return read("Inp32", port); }
    void Out32(std::uint16_t port, std::uint16_t value) override {
        calls.push_back({"Out32", port, value});
        if (onWrite) onWrite(value);
    }
    std::uint8_t PortIn(std::uint16_t port) override {
        return static_cast<std::uint8_t>(read("PortIn", port));
    }
    void PortOut(std::uint16_t port, std::uint8_t value) override {
        calls.push_back({"PortOut", port, value});
        if (onWrite) onWrite(value);
    }

    // The keyboard line that the replies are read from: none unless a test sets one.
    KeyLine* line = nullptr;
    KeyLine* keyLine() override { return line; }

    // The calls with consecutive repeats of the same read folded into one.
    std::vector<Call> folded() const {
        std::vector<Call> out;
        for (const Call& call : calls)
            if (out.empty() || !(out.back() == call) || call.op.find("Out") != std::string::npos)
                out.push_back(call);
        return out;
    }

    std::function<std::uint16_t()> status = [] { return std::uint16_t{0}; };
    std::function<void(std::uint16_t)> onWrite;
    std::vector<Call> calls;

private:
    std::uint16_t read(const char* op, std::uint16_t port) {
        const std::uint16_t value = port == kStatusPort ? status() : 0;
        calls.push_back({op, port, value});
        return value;
    }
};

}  // namespace pallix::test

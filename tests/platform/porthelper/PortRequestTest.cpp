/*
 * Checks handleRequest against a table of requests that each run on fresh fakes, comparing the
 * outcome's kind, its answer bytes, its reason text and the exact record of port accesses and
 * grabs. Going by the cases, a request is four bytes: an operation letter, the port's low byte,
 * its high byte, and a value, so {'r', 0x64, 0x01, 0} names port 0x164. FakePorts and FakeLine
 * append to one shared vector, so the record keeps grabs and port accesses in the order they
 * happen.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PortRequest.h"

namespace pallix::porthelper {
namespace {

// Records every access; reads give `status`.
struct FakePorts : PortIo {
    // Access is always granted here, so every refusal in the table comes from handleRequest's own
    // checks.
    int requestAccess(unsigned long, unsigned long) override { return 0; }
    std::uint8_t inb(std::uint16_t port) override {
        accesses.push_back("in " + std::to_string(port));
        // Every read returns status, 0x1D by default, which the status read expects back as {'k',
        // 0x1D}.
        return status;
    }
    void outb(std::uint16_t port, std::uint8_t value) override {
        accesses.push_back("out " + std::to_string(port) + " " + std::to_string(value));
    }
    std::uint8_t status = 0x1D;
    std::vector<std::string> accesses;
};

// A line whose device is an empty pipe and whose grabs are recorded with the port accesses.
struct FakeLine : LineDevice {
    // The vector is FakePorts' own record, so a grab lands in the same list as the port accesses;
    // pipe2 must succeed or the case is already failed.
    explicit FakeLine(std::vector<std::string>& record) : accesses(record) {
        EXPECT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~FakeLine() override {
        close(ends[0]);
        close(ends[1]);
    }
    int open(std::string&) override { return 0; }
    // The read end of a pipe that nothing here writes to, so the descriptor shows no pending key
    // events.
    int descriptor() const override { return ends[0]; }
    int grab(bool exclusive) override {
        accesses.push_back(exclusive ? "grab 1" : "grab 0");
        return 0;
    }
    // No key is ever down, so beginning an exchange is held and answers {'k', 1} after recording
    // "grab 1".
    std::optional<bool> keyDown() override { return false; }
    std::vector<std::string>& accesses;
    int ends[2] = {-1, -1};
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> request;
    Outcome::Kind kind;
    std::vector<std::uint8_t> answer;  // for Answer
    // Empty means the case expects no port access and no grab at all.
    std::string access;                // the one access made, or none
    std::string reason;                // part of the reason, for Refuse
};

TEST(PortRequestTest, ServesTheStatusReadAndTheDataWriteAndRefusesEverythingElse) {
    using K = Outcome::Kind;
    const std::vector<Case> cases{
        {"status read", {'r', 0x64, 0x00, 0}, K::Answer, {'k', 0x1D}, "in 100", ""},
        {"data write", {'w', 0x60, 0x00, 243}, K::Answer, {'k', 0}, "out 96 243", ""},
        {"data write of 0", {'w', 0x60, 0x00, 0}, K::Answer, {'k', 0}, "out 96 0", ""},
        {"end of input", {}, K::End, {}, "", ""},
        {"start of an exchange", {'b', 0, 0, 0}, K::Answer, {'k', 1}, "grab 1", ""},
        {"end of an exchange that was not started", {'e', 0, 0, 0}, K::Answer, {'k', 0}, "", ""},
        {"exchange with a port", {'b', 0x60, 0, 0}, K::Refuse, {}, "", "carries a port or a"},
        {"exchange with a value", {'e', 0, 0, 1}, K::Refuse, {}, "", "carries a port or a"},
        {"read of the data port", {'r', 0x60, 0x00, 0}, K::Refuse, {}, "", "read of port 0x60"},
        {"read of port 0x61", {'r', 0x61, 0x00, 0}, K::Refuse, {}, "", "read of port 0x61"},
        {"read of 0x164", {'r', 0x64, 0x01, 0}, K::Refuse, {}, "", "read of port 0x164"},
        {"write to the status port",
         {'w', 0x64, 0x00, 0xFE},
         K::Refuse,
         {},
         "",
         "write to port 0x64"},
        {"write to port 0x80", {'w', 0x80, 0x00, 1}, K::Refuse, {}, "", "write to port 0x80"},
        {"write to 0x160", {'w', 0x60, 0x01, 1}, K::Refuse, {}, "", "write to port 0x160"},
        {"read with a value", {'r', 0x64, 0x00, 7}, K::Refuse, {}, "", "carries a value"},
        {"unknown operation", {'x', 0x64, 0x00, 0}, K::Refuse, {}, "", "unknown operation 0x78"},
        {"operation in capitals", {'R', 0x64, 0x00, 0}, K::Refuse, {}, "", "unknown operation"},
        {"zero operation", {0, 0x60, 0x00, 0}, K::Refuse, {}, "", "unknown operation 0x00"},
        {"one byte", {'r'}, K::Refuse, {}, "", "truncated request of 1 bytes"},
        {"three bytes", {'w', 0x60, 0x00}, K::Refuse, {}, "", "truncated request of 3 bytes"},
        {"five bytes", {'w', 0x60, 0x00, 1, 0}, K::Refuse, {}, "", "oversized request of 5"},
        {"two requests at once",
         {'r', 0x64, 0, 0, 'r', 0x64, 0, 0},
         K::Refuse,
         {},
         "",
         "oversized request of 8"},
    };
    // Fresh ports, device and exchange for each case keep one case's exchange from leaking into
    // the next; the 'e' case therefore sees none begun and answers {'k', 0} with nothing recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePorts ports;
        FakeLine device(ports.accesses);
        LineExchange line(&device);
        const Outcome outcome = handleRequest(c.request.data(), c.request.size(), ports, line);
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == K::Answer) {
            EXPECT_EQ(std::vector<std::uint8_t>(outcome.answer.begin(), outcome.answer.end()),
                      c.answer);
        }
        // Comparing the whole record, not just its presence, proves that a refusal touches no port
        // and grabs nothing.
        EXPECT_EQ(ports.accesses,
                  c.access.empty() ? std::vector<std::string>{} : std::vector{c.access});
        if (c.kind == K::Refuse) {
            // Only a part of the reason is matched; the full reason is printed when it is missing.
            EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        } else {
            EXPECT_EQ(outcome.reason, "");
        }
    }
}

}  // namespace
}  // namespace pallix::porthelper

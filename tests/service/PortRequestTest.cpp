#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "LineExchange.h"
#include "PortRequest.h"
#include "platform/PortWire.h"

namespace pallix::porthelper {
namespace {

// Records every access; reads give `status`.
struct FakePorts : PortIo {
    int requestAccess(unsigned long, unsigned long) override { return 0; }
    std::uint8_t inb(std::uint16_t port) override {
        accesses.push_back("in " + std::to_string(port));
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
    explicit FakeLine(std::vector<std::string>& record) : accesses(record) {
        EXPECT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    }
    ~FakeLine() override {
        close(ends[0]);
        close(ends[1]);
    }
    int open(std::string&) override { return 0; }
    int descriptor() const override { return ends[0]; }
    int grab(bool exclusive) override {
        accesses.push_back(exclusive ? "grab 1" : "grab 0");
        return 0;
    }
    std::optional<bool> keyDown() override { return false; }
    std::vector<std::string>& accesses;
    int ends[2] = {-1, -1};
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> request;
    Outcome::Kind kind;
    std::vector<std::uint8_t> answer;  // for Answer
    std::string access;                // the one access made, or none
    std::string reason;                // part of the reason, for Refuse
    bool inExchange = false;           // served inside an exchange that holds the line
};

TEST(PortRequestTest, ServesTheStatusReadAndTheDataWriteAndRefusesEverythingElse) {
    using K = Outcome::Kind;
    const std::vector<Case> cases{
        {"status read", {'r', 0x64, 0x00, 0}, K::Answer, {'k', 0x1D}, "in 100", "", true},
        {"status read outside an exchange", {'r', 0x64, 0x00, 0}, K::Answer, {'k', 6}, "", ""},
        {"data write of the prefix",
         {'w', 0x60, 0x00, 243},
         K::Answer,
         {'k', 0},
         "out 96 243",
         "",
         true},
        // The keyboard's own commands, alone: disable scanning, another scan-code set, a reset.
        {"bare data byte 0xF5", {'w', 0x60, 0x00, 0xF5}, K::Answer, {'k', 9}, "", "", true},
        {"bare data byte 0xF0", {'w', 0x60, 0x00, 0xF0}, K::Answer, {'k', 9}, "", "", true},
        {"bare data byte 0", {'w', 0x60, 0x00, 0}, K::Answer, {'k', 9}, "", "", true},
        {"data write outside an exchange", {'w', 0x60, 0x00, 243}, K::Answer, {'k', 6}, "", ""},
        {"end of input", {}, K::End, {}, "", ""},
        {"start of an exchange", {'b', 0, 0, 0}, K::Answer, {'k', 0}, "grab 1", ""},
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePorts ports;
        FakeLine device(ports.accesses);
        LineExchange line(&device);
        if (c.inExchange) {
            EXPECT_EQ(line.begin(), portwire::kHeld);
            ports.accesses.clear();
        }
        const Outcome outcome = handleRequest(c.request.data(), c.request.size(), ports, line);
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == K::Answer) {
            EXPECT_EQ(std::vector<std::uint8_t>(outcome.answer.begin(), outcome.answer.end()),
                      c.answer);
        }
        EXPECT_EQ(ports.accesses,
                  c.access.empty() ? std::vector<std::string>{} : std::vector{c.access});
        if (c.kind == K::Refuse) {
            EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        } else {
            EXPECT_EQ(outcome.reason, "");
        }
    }
}

// A line whose keys the test presses: each key event goes into the device's pipe, and the keys
// that are down are what EVIOCGKEY would tell.
struct PressedLine : FakeLine {
    using FakeLine::FakeLine;
    std::optional<bool> keyDown() override { return !down.empty(); }
    void press(int key, bool isDown) {
        const auto code = static_cast<std::uint16_t>(key);
        if (isDown)
            down.insert(code);
        else
            down.erase(code);
        const input_event events[] = {{{}, EV_KEY, code, isDown ? 1 : 0},
                                      {{}, EV_SYN, SYN_REPORT, 0}};
        EXPECT_EQ(write(ends[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
    }
    std::set<std::uint16_t> down;
};

// The key events of the line as the uploader gets them: "38v" down, "38^" up.
std::string keysIn(const std::string& messages) {
    std::string keys;
    for (std::size_t at = 0; at + 4 <= messages.size(); at += 4)
        keys += (keys.empty() ? "" : " ") +
                std::to_string(static_cast<std::uint8_t>(messages[at + 1]) |
                               static_cast<std::uint8_t>(messages[at + 2]) << 8) +
                (messages[at + 3] == 0 ? "^" : "v");
    return keys;
}

// Exchanges one after another, as the uploader runs them: a handshake's reply is complete at its
// last key down, and the release begins at once. The device stays held until every key of both
// is up, so that no key of a reply reaches anybody else; an exchange whose keys are all up lets
// the device go, and the next one takes it again.
TEST(LineExchangeTest, AReplyKeyStillDownWhenTheNextExchangeBeginsStaysInsideIt) {
    const struct {
        const char* name;
        bool upBeforeTheNext;  // the handshake's last key up before the release begins
        std::vector<std::string> grabs;
        std::string second;  // the keys that the release passes on
    } cases[] = {
        {"the key is still down", false, {"grab 1", "grab 0"}, "38^ 24v 24^ 37v 37^"},
        {"the key is up", true, {"grab 1", "grab 0", "grab 1", "grab 0"}, "24v 24^ 37v 37^"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> grabs;
        PressedLine device(grabs);
        LineExchange line(&device);
        // The handshake: "pxl" (KEY_P 25, KEY_X 45, KEY_L 38), complete at the down of l.
        EXPECT_EQ(line.begin(), portwire::kHeld);
        EXPECT_EQ(line.write(0xF3), portwire::kHeld);
        EXPECT_EQ(line.write(0xFF), portwire::kHeld);
        for (const int key : {25, 45}) {
            device.press(key, true);
            device.press(key, false);
        }
        device.press(38, true);
        EXPECT_EQ(keysIn(line.readKeys()), "25v 25^ 45v 45^ 38v");
        line.end();
        if (c.upBeforeTheNext) {
            device.press(38, false);
            EXPECT_EQ(keysIn(line.readKeys()), "38^");
        }
        // The release: "ok" (KEY_O 24, KEY_K 37).
        EXPECT_EQ(line.begin(), portwire::kHeld);
        EXPECT_EQ(line.write(0xF3), portwire::kHeld);
        EXPECT_EQ(line.write(0xFE), portwire::kHeld);
        if (!c.upBeforeTheNext) device.press(38, false);
        for (const int key : {24, 37}) {
            device.press(key, true);
            device.press(key, false);
        }
        EXPECT_EQ(keysIn(line.readKeys()), c.second);
        line.end();
        EXPECT_EQ(line.watched(), -1) << "the exchange did not end with its keys up";
        EXPECT_EQ(grabs, c.grabs);
    }
}

// The uploader ends (its requests end) right after an exchange whose last key is still down: the
// device stays held until that key is up, which no other reader then gets, or until the bound
// after the exchange's end has passed.
TEST(LineExchangeTest, AtTheEndOfTheRequestsTheLastKeyGoesUpInsideTheExchange) {
    for (const bool goesUp : {true, false}) {
        SCOPED_TRACE(goesUp ? "the key goes up" : "the key stays down");
        std::vector<std::string> grabs;
        PressedLine device(grabs);
        LineExchange line(&device);
        EXPECT_EQ(line.begin(), portwire::kHeld);
        EXPECT_EQ(line.write(0xF3), portwire::kHeld);
        EXPECT_EQ(line.write(0xFF), portwire::kHeld);
        device.press(37, true);
        EXPECT_EQ(keysIn(line.readKeys()), "37v");
        line.end();
        if (goesUp) device.press(37, false);
        line.close();
        EXPECT_EQ(grabs, (std::vector<std::string>{"grab 1", "grab 0"}));
        EXPECT_EQ(line.watched(), -1);
        // Nothing of the exchange is left for whoever reads the device next.
        input_event left{};
        EXPECT_EQ(read(device.ends[0], &left, sizeof left), -1);
    }
}

// The helper's own clock ends an exchange: after kIdleBoundMs without a byte written, and after
// kExchangeCapMs in all however often bytes are written. The device is then let go, the caller
// learns why at each request until it ends the exchange, and the helper wakes for the bound that
// comes first.
TEST(LineExchangeTest, TheHelpersClockEndsAnIdleExchangeAndOneThatRunsTooLong) {
    struct Clock {
        LineExchange::Clock::time_point at{};
        static LineExchange::Clock::time_point read(void* clock) {
            return static_cast<Clock*>(clock)->at;
        }
    };
    using std::chrono::milliseconds;
    std::vector<std::string> grabs;
    FakeLine device(grabs);

    {
        SCOPED_TRACE("idle");
        Clock clock;
        LineExchange line(&device, Clock::read, &clock);
        ASSERT_EQ(line.begin(), portwire::kHeld);
        EXPECT_EQ(line.msUntilBound(), portwire::kIdleBoundMs);
        clock.at += milliseconds(portwire::kIdleBoundMs - 1);
        line.checkBounds();
        EXPECT_NE(line.watched(), -1) << "ended before its idle bound";
        clock.at += milliseconds(1);
        line.checkBounds();
        EXPECT_EQ(line.watched(), -1);
        EXPECT_EQ(line.end(), portwire::kEndedIdle);
        EXPECT_EQ(line.write(0xFF), portwire::kNoExchange);
    }
    {
        SCOPED_TRACE("too long");
        Clock clock;
        LineExchange line(&device, Clock::read, &clock);
        ASSERT_EQ(line.begin(), portwire::kHeld);
        const milliseconds step(portwire::kIdleBoundMs - 1000);
        milliseconds ran(0);
        for (; ran + step < milliseconds(portwire::kExchangeCapMs); ran += step) {
            clock.at += step;
            line.checkBounds();
            ASSERT_EQ(line.write(0xF3), portwire::kHeld) << "ended after " << ran.count() << " ms";
            ASSERT_EQ(line.write(0xFF), portwire::kHeld);
        }
        // The cap comes before the idle bound of the last byte: the helper wakes for it.
        EXPECT_EQ(line.msUntilBound(), portwire::kExchangeCapMs - ran.count());
        clock.at += milliseconds(portwire::kExchangeCapMs) - ran;
        line.checkBounds();
        EXPECT_EQ(line.watched(), -1);
        EXPECT_EQ(line.write(0xFF), portwire::kEndedCap);
        EXPECT_EQ(line.write(0xFF), portwire::kEndedCap);
        EXPECT_EQ(line.end(), portwire::kEndedCap);
        EXPECT_EQ(line.write(0xFF), portwire::kNoExchange);
    }
    EXPECT_EQ(grabs, (std::vector<std::string>{"grab 1", "grab 0", "grab 1", "grab 0"}));
}

// The device goes away in the middle of an exchange (the keyboard is unplugged): there is no line
// from then on. The caller learns it at its next request and every later exchange is refused, and
// the gone device is not asked to let go.
TEST(LineExchangeTest, ADeviceThatGoesAwayEndsTheExchangeAndTheLine) {
    std::vector<std::string> grabs;
    FakeLine device(grabs);
    LineExchange line(&device);
    ASSERT_EQ(line.begin(), portwire::kHeld);
    EXPECT_EQ(line.write(0xF3), portwire::kHeld);
    close(device.ends[1]);  // what reads the device now gets its end
    device.ends[1] = -1;
    EXPECT_EQ(line.readKeys(), "");
    EXPECT_TRUE(line.lost());
    EXPECT_EQ(line.watched(), -1);
    EXPECT_EQ(line.write(0xFF), portwire::kLineGone);
    EXPECT_EQ(line.end(), portwire::kLineGone);
    EXPECT_EQ(line.begin(), portwire::kLineGone);
    EXPECT_EQ(grabs, std::vector<std::string>{"grab 1"});
}

// A clock that the test moves.
struct TestClock {
    LineExchange::Clock::time_point at{};
    static LineExchange::Clock::time_point read(void* clock) {
        return static_cast<TestClock*>(clock)->at;
    }
};

// One message byte, as the uploader writes it: the prefix, then the byte.
void send(LineExchange& line, std::uint8_t value) {
    EXPECT_EQ(line.write(portwire::kMessagePrefix), portwire::kHeld);
    EXPECT_EQ(line.write(value), portwire::kHeld);
}

// The exchanges of one connection together hold the line no longer than the cap, however they are
// chained (each `b` a fresh exchange); and once a bound has ended one, the connection gets no
// other.
TEST(LineExchangeTest, AConnectionsExchangesTogetherKeepTheCapAndABoundSpendsIt) {
    using std::chrono::milliseconds;
    const milliseconds step(portwire::kIdleBoundMs - 1000);
    struct Row {
        const char* name;
        int bytesPerExchange;  // message bytes, one each `step`, before the next `b`; 0: none
        std::uint8_t ended;    // how the last exchange ended
    };
    const std::vector<Row> rows{
        {"a chain of b, one byte each", 1, portwire::kEndedCap},
        {"a chain of b, ten bytes each", 10, portwire::kEndedCap},
        {"an exchange left idle", 0, portwire::kEndedIdle},
    };
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> grabs;
        FakeLine device(grabs);
        TestClock clock;
        LineExchange line(&device, TestClock::read, &clock);
        const auto start = clock.at;
        std::uint8_t answer = portwire::kHeld;
        int exchanges = 0;
        // Chained exchanges until the line answers otherwise; each `b` ends the last one.
        while (answer == portwire::kHeld &&
               clock.at - start <
                   10 * LineExchange::Clock::duration(milliseconds(portwire::kExchangeCapMs))) {
            ASSERT_EQ(line.begin(), portwire::kHeld) << "exchange " << exchanges;
            ++exchanges;
            for (int i = 0; c.bytesPerExchange == 0 || i < c.bytesPerExchange; ++i) {
                clock.at += c.bytesPerExchange == 0 ? milliseconds(portwire::kIdleBoundMs) : step;
                line.checkBounds();
                answer = line.write(portwire::kMessagePrefix);
                if (answer != portwire::kHeld) break;
                EXPECT_EQ(line.write(0x05), portwire::kHeld);
            }
        }
        EXPECT_EQ(answer, c.ended);
        EXPECT_EQ(line.watched(), -1);
        EXPECT_LE(clock.at - start, milliseconds(portwire::kExchangeCapMs) + step);
        EXPECT_EQ(line.end(), c.ended);
        EXPECT_EQ(line.begin(), portwire::kSpent);
        EXPECT_EQ(line.write(portwire::kMessagePrefix), portwire::kNoExchange);
        EXPECT_EQ(grabs.back(), "grab 0");
        if (c.bytesPerExchange == 0) {
            EXPECT_EQ(exchanges, 1);
        }
    }
}

// polkit is asked at every start of an exchange: a no refuses it with nothing taken, and ends one
// that runs. A change of the caller's session in the middle of an exchange ends it at once: the
// caller learns why at its next request, the keys that are down go up inside the hold, and the
// connection gets no other exchange.
TEST(LineExchangeTest, PolkitDecidesEachStartAndASessionChangeEndsTheExchange) {
    std::vector<std::string> grabs;
    PressedLine device(grabs);
    TestClock clock;
    LineExchange line(&device, TestClock::read, &clock);
    std::uint8_t verdict = portwire::kNotAuthorized;
    int asked = 0;
    line.permit = [&] {
        ++asked;
        return verdict;
    };
    EXPECT_EQ(line.begin(), portwire::kNotAuthorized);
    EXPECT_TRUE(grabs.empty());
    verdict = portwire::kHeld;
    EXPECT_EQ(line.begin(), portwire::kHeld);
    send(line, 0xFF);
    device.press(KEY_P, true);
    EXPECT_EQ(keysIn(line.readKeys()), "25v");
    verdict = portwire::kNotAuthorized;
    line.revoke();
    EXPECT_FALSE(line.running());
    EXPECT_NE(line.watched(), -1) << "let go with a key down";
    EXPECT_EQ(line.write(portwire::kMessagePrefix), portwire::kSessionEnded);
    device.press(KEY_P, false);
    EXPECT_EQ(keysIn(line.readKeys()), "25^");
    clock.at += std::chrono::milliseconds(portwire::kEndBoundMs);
    line.checkBounds();
    EXPECT_EQ(line.watched(), -1);
    EXPECT_EQ(line.end(), portwire::kSessionEnded);
    EXPECT_EQ(line.begin(), portwire::kSpent);
    EXPECT_EQ(asked, 2) << "asked at a start the connection may not have";
    EXPECT_EQ(grabs, (std::vector<std::string>{"grab 1", "grab 0"}));
}

// An exchange that ends right after a message byte holds the line on until the byte's reply has
// come in full and its keys are up, or its window has passed, never longer than the end bound: a
// slow encoder's reply reaches nobody. After the prefix alone, or after a whole reply, it lets go
// at once.
TEST(LineExchangeTest, AnEndRightAfterAByteHoldsTheLineForItsReply) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        bool valueByte;         // the message byte was written after the prefix
        std::vector<int> keys;  // reply keys typed after the end, each down 50 ms, up 50 ms
        int letGoAt;            // ms after the end when the line is let go
    };
    const std::vector<Row> rows{
        {"the prefix alone", false, {}, 0},
        {"a slow pxl", true, {KEY_P, KEY_X, KEY_L}, 300},
        {"no reply at all", true, {}, portwire::kEndBoundMs},
        {"a reply of 1", true, {KEY_1}, 100},
    };
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> grabs;
        PressedLine device(grabs);
        TestClock clock;
        LineExchange line(&device, TestClock::read, &clock);
        ASSERT_EQ(line.begin(), portwire::kHeld);
        EXPECT_EQ(line.write(portwire::kMessagePrefix), portwire::kHeld);
        if (c.valueByte) {
            EXPECT_EQ(line.write(0xFF), portwire::kHeld);
        }
        EXPECT_EQ(line.end(), portwire::kHeld);
        const auto ended = clock.at;
        std::string passed;
        for (const int key : c.keys) {
            clock.at += milliseconds(50);
            device.press(key, true);
            passed += line.readKeys();
            clock.at += milliseconds(50);
            device.press(key, false);
            passed += line.readKeys();
            line.checkBounds();
        }
        while (line.watched() != -1 && clock.at - ended < milliseconds(2000)) {
            clock.at += milliseconds(1);
            line.checkBounds();
        }
        EXPECT_EQ(line.watched(), -1);
        EXPECT_EQ(clock.at - ended, milliseconds(c.letGoAt));
        EXPECT_EQ(passed, "") << "a key after the end reached the caller";
        EXPECT_EQ(grabs, (std::vector<std::string>{"grab 1", "grab 0"}));
    }
}

}  // namespace
}  // namespace pallix::porthelper

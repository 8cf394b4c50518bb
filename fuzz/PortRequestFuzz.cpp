// Fuzz entry of the port helper's request handling. The input is a run of reads as the helper
// would get them from its pipe: a length byte, then that many bytes (fewer at the end). Besides
// memory and undefined-behaviour errors, it checks the helper's promises on every read:
// - only a read of the status port 0x64 and a write to the data port 0x60 reach the ports, one
//   access per answered port request and none for a refused one, a request still in pieces, or
//   the start or end of an exchange;
// - the data port gets only the prefix 0xF3 followed by exactly one message byte: any other byte
//   is answered "refused" and written nowhere;
// - only a whole request of exactly 4 bytes, however many reads brought it, is answered, with
//   the byte read (0 after a write); without a line, the start of an exchange is refused with
//   "no line" and its end answered 0;
// - everything else is refused with a reason, and the helper serves nothing after it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "RequestStream.h"
#include "platform/PortAccess.h"

namespace {

using namespace pallix;
using namespace pallix::porthelper;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "port helper broke a promise: %s\n", what);
    std::abort();
}

class CheckingPorts : public PortIo {
public:
    int requestAccess(unsigned long, unsigned long) override { return 0; }
    std::uint8_t inb(std::uint16_t port) override {
        check(port == kStatusPort, "a port other than the status port was read");
        ++accesses;
        return ++status;
    }
    void outb(std::uint16_t port, std::uint8_t) override {
        check(port == kDataPort, "a port other than the data port was written");
        ++accesses;
    }
    std::uint8_t status = 0;
    int accesses = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingPorts ports;
    LineExchange line(nullptr);
    RequestStream requests;
    std::uint8_t request[portwire::kRequestSize] = {};
    std::size_t held = 0;      // bytes of the request so far
    bool afterPrefix = false;  // the last byte written was the prefix
    std::size_t at = 0;
    while (at < size) {
        std::size_t length = data[at++];
        if (length > size - at) length = size - at;
        const std::uint8_t* read = data + at;
        at += length;
        const int before = ports.accesses;
        const std::optional<Outcome> taken = requests.take(read, length, ports, line);
        const int accesses = ports.accesses - before;
        const std::size_t total = held + length;
        for (std::size_t i = 0; i < length && held + i < portwire::kRequestSize; ++i)
            request[held + i] = read[i];
        if (!taken) {
            check(length > 0 && total < portwire::kRequestSize,
                  "a whole request, or the end of the input, was left waiting");
            check(accesses == 0, "a request in pieces reached a port");
            held = total;
            continue;
        }
        held = 0;
        const Outcome& outcome = *taken;
        switch (outcome.kind) {
            case Outcome::Kind::End:
                check(length == 0 && total == 0, "the input ended while bytes were read");
                check(accesses == 0, "the end of input reached a port");
                return 0;
            case Outcome::Kind::Refuse:
                check(!outcome.reason.empty(), "a refusal without a reason");
                check(accesses == 0, "a refused request reached a port");
                return 0;
            case Outcome::Kind::Answer:
                check(total == portwire::kRequestSize, "a request of another size was answered");
                if (request[0] == portwire::kBeginExchange ||
                    request[0] == portwire::kEndExchange) {
                    check(accesses == 0, "the start or end of an exchange reached a port");
                    const std::uint8_t expected = request[0] == portwire::kBeginExchange
                                                      ? portwire::kLineGone
                                                      : portwire::kHeld;
                    check(outcome.answer[0] == portwire::kDone && outcome.answer[1] == expected,
                          "an exchange without a line was answered otherwise");
                    break;
                }
                check(outcome.answer[0] == portwire::kDone, "an answer without its tag");
                if (request[0] == portwire::kWriteData && !afterPrefix &&
                    request[3] != portwire::kMessagePrefix) {
                    check(accesses == 0, "a byte out of the sequence reached the data port");
                    check(outcome.answer[1] == portwire::kRefusedByte,
                          "a byte out of the sequence was not answered as refused");
                    break;
                }
                if (request[0] == portwire::kWriteData) afterPrefix = !afterPrefix;
                check(accesses == 1, "an answered request did not make exactly one access");
                check(outcome.answer[1] == (request[0] == portwire::kReadStatus ? ports.status : 0),
                      "an answer that does not carry the byte read");
                break;
        }
    }
    return 0;
}

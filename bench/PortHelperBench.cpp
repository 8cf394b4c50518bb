// What the port service adds to one SendByte: the NT path at 0 ms per key on the real clock and
// event loop, with a controller that is never busy in the program, and through the service's test
// build (which reaches no port), started per connection as systemd starts it, where each SendByte
// makes four round trips over the service's socket (two writes, two status reads).
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "ServiceListener.h"
#include "SilentDesktop.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "link/PortLink.h"
#include "platform/QtEventPump.h"
#include "platform/ServicePortAccessLinux.h"

namespace pallix {
namespace {

class IdlePorts : public PortAccess {
public:
    std::uint16_t Inp32(std::uint16_t) override { return 0; }
    void Out32(std::uint16_t, std::uint16_t) override {}
    std::uint8_t PortIn(std::uint16_t) override { return 0; }
    void PortOut(std::uint16_t, std::uint8_t) override {}
};

void sendBytes(benchmark::State& state, PortAccess& ports) {
    QtEventPump pump;
    QWidget window;
    auto* replyField = new QLineEdit(&window);
    window.show();
    PortLink link(ports, pump, *replyField);
    link.WinVersion = 2000;
    for (auto _ : state) link.SendByte(0xFE);
}

void BM_SendByteInProgram(benchmark::State& state) {
    IdlePorts ports;
    sendBytes(state, ports);
}
BENCHMARK(BM_SendByteInProgram)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SendByteThroughPortHelper(benchmark::State& state) {
    const test::ServiceListener listener(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
    ServicePortAccess ports(listener.path(), {});
    if (!ports.ready()) state.SkipWithError(ports.problem().c_str());
    sendBytes(state, ports);
}
BENCHMARK(BM_SendByteThroughPortHelper)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One release through the service's test build, whose line device types the device's "ok" at
// once: the exchange's start (the line taken once no key is down), the SendByte, the key events
// passed on through the service's socket and read by key position, and the exchange's end.
void BM_SendBytePlusReplyThroughPortHelperLine(benchmark::State& state) {
    const test::ServiceListener listener(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
    ServicePortAccess ports(listener.path(), {});
    if (!ports.ready() || !ports.keyLine()) state.SkipWithError("the service reads no line");
    QtEventPump pump;
    SilentDesktop desktop;
    Pallix window(pump);
    window.show();
    PortLink link(ports, pump, *window.Text1);
    link.WinVersion = 2000;
    Connection connection(window, link, pump, desktop, ports.keyLine());
    for (auto _ : state) {
        connection.clearReply();
        Connection::LineExchange exchange(connection);
        link.SendByte(0xFE);
        if (!connection.waitForReply(QStringLiteral("ok"), 2s))
            state.SkipWithError("no reply through the line");
    }
}
BENCHMARK(BM_SendBytePlusReplyThroughPortHelperLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One round trip: a status read through the service.
void BM_PortHelperRoundTrip(benchmark::State& state) {
    const test::ServiceListener listener(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
    ServicePortAccess ports(listener.path(), {});
    if (!ports.ready()) state.SkipWithError(ports.problem().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(ports.PortIn(kStatusPort));
}
BENCHMARK(BM_PortHelperRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A connection as the uploader makes one at start: connected, the service's instance started for
// it and greeting with the line open, then one exchange (begin and end) and the connection
// closed.
void BM_PortServiceConnectionAndOneExchange(benchmark::State& state) {
    const test::ServiceListener listener(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
    for (auto _ : state) {
        ServicePortAccess ports(listener.path(), {});
        if (!ports.ready() || !ports.keyLine()) state.SkipWithError(ports.problem().c_str());
        ports.beginExchange();
        ports.endExchange();
        if (!ports.exchangeProblem().empty()) state.SkipWithError(ports.exchangeProblem().c_str());
    }
}
BENCHMARK(BM_PortServiceConnectionAndOneExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pallix

// What the port helper adds to one SendByte: the NT path at 0 ms per key on the real clock and
// event loop, with a controller that is never busy in the program, and through the helper's test
// build (which reaches no port), where each SendByte makes four round trips over the helper's
// pipes (two writes, two status reads).
#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "SilentDesktop.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "link/PortLink.h"
#include "platform/HelperPortAccessLinux.h"
#include "platform/QtEventPump.h"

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
    HelperPortAccess ports(QStringLiteral(PALLIX_RECORDING_PORT_HELPER), {});
    if (!ports.ready()) state.SkipWithError(ports.problem().c_str());
    sendBytes(state, ports);
}
BENCHMARK(BM_SendByteThroughPortHelper)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One release through the helper's test build, whose line device types the device's "ok" at once:
// the exchange's start (the line taken once no key is down), the SendByte, the key events passed
// on through the helper's pipe and read by key position, and the exchange's end.
void BM_SendBytePlusReplyThroughPortHelperLine(benchmark::State& state) {
    HelperPortAccess ports(QStringLiteral(PALLIX_RECORDING_PORT_HELPER), {});
    if (!ports.ready() || !ports.keyLine()) state.SkipWithError("the helper reads no line");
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

// One round trip: a status read through the helper.
void BM_PortHelperRoundTrip(benchmark::State& state) {
    HelperPortAccess ports(QStringLiteral(PALLIX_RECORDING_PORT_HELPER), {});
    if (!ports.ready()) state.SkipWithError(ports.problem().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(ports.PortIn(kStatusPort));
}
BENCHMARK(BM_PortHelperRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pallix

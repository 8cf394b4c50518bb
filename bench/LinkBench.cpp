// Figures of the device link on the real clock and event loop, against the simulated encoder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>

#include "SilentDesktop.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "platform/QtEventPump.h"
#include "simulator/SimulatedEncoder.h"

namespace pallix {
namespace {

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Rig {
    explicit Rig(sim::Options options)
        : encoder(pump, sim::makeFocusKeySink(), options),
          window(pump),
          link(encoder, pump, *window.Text1),
          connection(window, link, pump, desktop, encoder.keyLine()) {
        window.show();
        QApplication::setActiveWindow(&window);
        window.Text1->setFocus();
        QCoreApplication::processEvents();
        link.WinVersion = 2000;
    }
    QtEventPump pump;
    SilentDesktop desktop;
    sim::SimulatedEncoder encoder;
    Pallix window;
    PortLink link;
    Connection connection;
};

// One release: the SendByte and the device's typed "ok", on the NT path (the one Linux takes),
// as one exchange on the line where the replies come from it.
void release(Rig& rig) {
    rig.connection.clearReply();
    Connection::LineExchange exchange(rig.connection);
    rig.link.SendByte(0xFE);
    rig.connection.waitForReply(QStringLiteral("ok"), 2s);
}

// The reply typed through the desktop into the focused reply field.
void BM_SendBytePlusReply(benchmark::State& state) {
    sim::Options options;
    options.keyDelay = Micros(state.range(0));
    Rig rig(options);
    for (auto _ : state) release(rig);
    state.SetLabel("key delay " + std::to_string(state.range(0)) + " us");
}
BENCHMARK(BM_SendBytePlusReply)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reply as the keyboard line's key events (PALLIX_SIM_REPLIES=line), with the start and
// end of the exchange.
void BM_SendBytePlusReplyOnLine(benchmark::State& state) {
    sim::Options options;
    options.keyDelay = Micros(state.range(0));
    options.repliesOnLine = true;
    Rig rig(options);
    if (!rig.connection.repliesFromLine())
        state.SkipWithError("the replies do not come from the line");
    for (auto _ : state) release(rig);
    state.SetLabel("key delay " + std::to_string(state.range(0)) + " us");
}
BENCHMARK(BM_SendBytePlusReplyOnLine)
    ->Arg(0)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Waiting 5 s for a device that never answers: processor time used, as a share of one core.
void BM_WaitForSilentDevice(benchmark::State& state) {
    sim::Options options;
    options.faults.noDevice = true;
    Rig rig(options);
    double share = 0;
    for (auto _ : state) {
        rig.connection.clearReply();
        rig.link.SendByte(0xFE);
        const double before = processorSeconds();
        const Micros start = rig.pump.now();
        rig.connection.waitForReply(QStringLiteral("ok"), 5s);
        const double wall = std::chrono::duration<double>(rig.pump.now() - start).count();
        share = (processorSeconds() - before) / wall;
    }
    state.counters["cpu_share_of_one_core"] = share;
}
BENCHMARK(BM_WaitForSilentDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace pallix

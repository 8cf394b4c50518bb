// What the port service adds to an upload's start: one connection plus one exchange, as systemd
// hands the service a connection (its test build, which reaches no port, on a socket pair) and the
// service asks polkit over D-Bus (python3-dbusmock's polkitd template on a bus of its own) at the
// connection and at the exchange's start; beside the same without polkit. Each iteration starts
// the service, reads its greeting, runs b, one message byte (0xF3, 0xFE) and e, and closes the
// connection, after which the service ends.
//
// Root is served without asking polkit: run as root, this benchmark gives its process to the
// overflow user first (it is the only one in its executable).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Authority.h"
#include "HelperAccess.h"
#include "PolkitOnTheBus.h"
#include "ScopedEnv.h"
#include "ServiceConnection.h"

namespace pallix {
namespace {

using test::ServiceConnection;

bool ordinaryUser() {
    return geteuid() != 0 || test::become(test::Account{65534, 65534, {}});
}

void connectionAndExchange(benchmark::State& state, bool askPolkit) {
    if (!ordinaryUser()) {
        state.SkipWithError("could not leave root, for whom polkit is never asked");
        return;
    }
    const test::ServiceCopy service(QStringLiteral(PALLIX_RECORDING_PORT_HELPER));
    test::PolkitOnTheBus polkit;
    if (!polkit.problem().empty()) {
        state.SkipWithError(polkit.problem().c_str());
        return;
    }
    polkit.allow(true);
    const test::ScopedEnv asked("PALLIX_PORT_POLKIT", askPolkit ? "bus" : "");
    const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS",
                              QByteArray::fromStdString(polkit.address()));
    // The stand-in's encoder answers 0xFE with "ok" at once: the exchange ends with its reply.
    const test::ScopedEnv line("PALLIX_LINE", "");
    for (auto _ : state) {
        ServiceConnection connection(service.path());
        std::string seen = connection.greeting();
        seen += " " + connection.run("b w:243 w:254 e");
        if (seen != "ready b:0 w:0 w:0 e:0") {
            state.SkipWithError(("the service answered " + seen).c_str());
            break;
        }
    }
}

void BM_ServiceConnectionPlusExchangeAskingPolkit(benchmark::State& state) {
    connectionAndExchange(state, true);
}
BENCHMARK(BM_ServiceConnectionPlusExchangeAskingPolkit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ServiceConnectionPlusExchangeWithoutPolkit(benchmark::State& state) {
    connectionAndExchange(state, false);
}
BENCHMARK(BM_ServiceConnectionPlusExchangeWithoutPolkit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One question to polkit as the service asks it, over the bus to the stand-in, about this process.
void BM_PolkitCheckOverTheBus(benchmark::State& state) {
    if (!ordinaryUser()) {
        state.SkipWithError("could not leave root, for whom polkit is never asked");
        return;
    }
    test::PolkitOnTheBus polkit;
    if (!polkit.problem().empty()) {
        state.SkipWithError(polkit.problem().c_str());
        return;
    }
    polkit.allow(true);
    const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS",
                              QByteArray::fromStdString(polkit.address()));
    const std::unique_ptr<porthelper::Authority> authority = porthelper::makePolkitAuthority();
    const porthelper::Caller caller{
        getpid(), geteuid(),
        porthelper::statStartTime(porthelper::readSmallFile("/proc/self/stat")).value_or(0)};
    for (auto _ : state) {
        if (authority->check(caller).kind != porthelper::Verdict::Kind::Allowed) {
            state.SkipWithError("polkit's stand-in did not allow");
            break;
        }
    }
}
BENCHMARK(BM_PolkitCheckOverTheBus)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pallix

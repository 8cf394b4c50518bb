// The upload's wall time on the real clock and event loop against the simulated encoder, beside
// the time that the device itself spends typing its answers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "SilentDesktop.h"
#include "mainwindow/App.h"
#include "platform/QtEventPump.h"
#include "simulator/SimulatedEncoder.h"

namespace pallix {
namespace {

// The whole program in a program folder of its own, connected, with codeset A chosen.
struct Rig {
    explicit Rig(sim::Options options) : encoder(pump, sim::makeFocusKeySink(), options) {
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        const QDir shipped(QStringLiteral(PALLIX_SHIPPED_CONFIG));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), dir.path() + QStringLiteral("/config/") + name);
        app = std::make_unique<App>(Environment{encoder, pump, desktop, dir.path(), QString(),
                                                [] { return std::optional<short>(2000); }});
        app->window.show();
        QApplication::setActiveWindow(&app->window);
        app->window.Text1->setFocus();
        QCoreApplication::processEvents();
        app->Form_Activate();
        app->launch.LaunchAfterUpload = 0;
        app->codeset.CurrentSet = QStringLiteral("A");
        app->codesetStore.LoadCodeset();
        app->window.lbl_CSelect->setText(QStringLiteral("A"));
    }
    QTemporaryDir dir;
    QtEventPump pump;
    SilentDesktop desktop;
    sim::SimulatedEncoder encoder;
    std::unique_ptr<App> app;
};

// One whole upload: handshake, 73 acknowledged bytes, saving default.pxz, handshake, release.
void BM_Upload(benchmark::State& state) {
    const Micros keyDelay = Micros(state.range(0));
    sim::Options options;
    options.keyDelay = keyDelay;
    Rig rig(options);
    const int uploadsBefore = rig.encoder.uploadsCompleted();
    const int keysBefore = rig.encoder.keysTyped();
    Micros wall{0};
    for (auto _ : state) {
        const Micros start = rig.pump.now();
        rig.app->upload.Image1_Click();
        wall += rig.pump.now() - start;
        // The release's "ok" may still be typing when the upload returns.
        state.PauseTiming();
        rig.pump.runUntil([&] { return !rig.encoder.typing(); }, 1s);
        state.ResumeTiming();
    }
    const double uploads = static_cast<double>(state.iterations());
    const double keys = static_cast<double>(rig.encoder.keysTyped() - keysBefore) / uploads;
    const double typingMs = keys * std::chrono::duration<double, std::milli>(keyDelay).count();
    const double uploadMs = std::chrono::duration<double, std::milli>(wall).count() / uploads;
    state.counters["upload_ms"] = uploadMs;
    state.counters["device_typing_ms"] = typingMs;
    state.counters["program_ms"] = uploadMs - typingMs;
    state.counters["keys_per_upload"] = keys;
    if (rig.encoder.uploadsCompleted() - uploadsBefore != state.iterations())
        state.SkipWithError("an upload did not complete");
    state.SetLabel("key delay " + std::to_string(keyDelay.count() / 1000) + " ms");
}
BENCHMARK(BM_Upload)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pallix

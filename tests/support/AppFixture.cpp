/*
 * Builds the whole program for a test. It copies the shipped codesets into a temporary program
 * folder, then connects the simulated encoder, the virtual pump, the fake desktop and the
 * recording shell through App's Environment. start must run before any use of app.
 * startAndActivate adds the activate sequence and reports a ProgramEnded throw as true.
 */
#include "AppFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "simulator/KeySink.h"

namespace pallix::test {

ProgramFolder::ProgramFolder() {
    QDir().mkpath(configPath());
    const QDir shipped(QStringLiteral(PALLIX_SHIPPED_CONFIG));
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), configPath() + name);
}

void AppFixture::start(const QString& commandLine) {
    simOptions.keyDelay = 1ms;
    encoder = std::make_unique<sim::SimulatedEncoder>(pump, sim::makeFocusKeySink(), simOptions);
    app = std::make_unique<App>(Environment{*encoder, pump, desktop, folder.path(), commandLine,
                                            [] { return std::optional<short>(2000); }, &shell});
    // Shown and active, but start-up runs only when a test calls Form_Activate.
    auto onActivate = std::exchange(app->window.onActivate, nullptr);
    app->window.show();
    QApplication::setActiveWindow(&app->window);
    app->window.Text1->setFocus();
    QCoreApplication::processEvents();
    // Restored only after processEvents, so the activation caused by show and setActiveWindow
    // finds no handler.
    app->window.onActivate = std::move(onActivate);
}

bool AppFixture::startAndActivate(const QString& commandLine) {
    start(commandLine);
    try {
        app->Form_Activate();
    } catch (const ProgramEnded&) {
        return true;
    }
    return false;
}

void AppFixture::TearDown() {
    // The program is destroyed first, while the encoder it was built on still exists.
    app.reset();
    encoder.reset();
}

}  // namespace pallix::test

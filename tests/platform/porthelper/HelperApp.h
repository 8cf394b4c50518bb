#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "AppFixture.h"
#include "ScopedEnv.h"
#include "ServiceListener.h"
#include "platform/ServicePortAccessLinux.h"

namespace pallix::test {

// The whole program on the port service's test build at PALLIX_RECORDING_PORT_HELPER, started
// for each connection as systemd starts the service, on `Pump`'s clock, with a recording desktop.
template <class Pump>
class HelperApp : public ::testing::Test {
protected:
    static inline const QString kHelper = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);

    // Starts the service's listener (in the environment the caller has set) and the program on
    // it, runs `beforeStart` and then start-up. A failure the backend reports later becomes a
    // message.
    void startApp(ServicePortAccess::Bounds bounds, const std::function<void()>& beforeStart = {}) {
        listener = std::make_unique<ServiceListener>(kHelper);
        ports = std::make_unique<ServicePortAccess>(
            listener->path(),
            [this](const std::string& text) {
                desktop.message(QString::fromStdString(text), Desktop::Icon::Warning, {});
            },
            bounds);
        app = std::make_unique<App>(Environment{*ports, pump, desktop, folder.path(), QString(),
                                                [] { return std::optional<short>(2000); }, &shell});
        if (beforeStart) beforeStart();
        app->window.show();
        QApplication::setActiveWindow(&app->window);
        app->Form_Activate();
    }
    // Starts the program on a service with the fault `fault` (PALLIX_PORT_FAULT of its test
    // build), on a line where no encoder answers.
    void startFaulty(const QByteArray& fault) {
        const ScopedEnv faultVariable("PALLIX_PORT_FAULT", fault);
        const ScopedEnv silentLine("PALLIX_LINE", "silent");
        startApp(ServicePortAccess::Bounds{std::chrono::milliseconds(10000),
                                           std::chrono::milliseconds(1000)});
    }
    QStringList messages() const {
        QStringList texts;
        for (const auto& message : desktop.messages) texts << message.text;
        return texts;
    }
    void TearDown() override {
        app.reset();
        ports.reset();
        listener.reset();
    }

    Pump pump;
    FakeDesktop desktop;
    RecordingShell shell;
    ProgramFolder folder;
    std::unique_ptr<ServiceListener> listener;
    std::unique_ptr<ServicePortAccess> ports;
    std::unique_ptr<App> app;
};

}  // namespace pallix::test

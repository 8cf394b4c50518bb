#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "AppFixture.h"
#include "platform/HelperPortAccessLinux.h"

namespace pallix::test {

// The whole program on the port helper's test build at PALLIX_RECORDING_PORT_HELPER, on `Pump`'s
// clock, with a recording desktop.
template <class Pump>
class HelperApp : public ::testing::Test {
protected:
    static inline const QString kHelper = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);

    // Starts the helper (in the environment the caller has set) and the program on it, runs
    // `beforeStart` and then start-up. A failure the helper reports later becomes a message.
    void startApp(HelperPortAccess::Bounds bounds, const std::function<void()>& beforeStart = {}) {
        ports = std::make_unique<HelperPortAccess>(
            kHelper,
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
    QStringList messages() const {
        QStringList texts;
        for (const auto& message : desktop.messages) texts << message.text;
        return texts;
    }
    void TearDown() override {
        app.reset();
        ports.reset();
    }

    Pump pump;
    FakeDesktop desktop;
    RecordingShell shell;
    ProgramFolder folder;
    std::unique_ptr<HelperPortAccess> ports;
    std::unique_ptr<App> app;
};

}  // namespace pallix::test

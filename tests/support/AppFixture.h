#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "FakeDesktop.h"
#include "RecordingPort.h"
#include "RecordingShell.h"
#include "VirtualEventPump.h"
#include "mainwindow/App.h"
#include "simulator/SimulatedEncoder.h"

namespace pallix::test {

// A program folder in a temporary folder, with a config/ folder holding the shipped codesets.
class ProgramFolder {
public:
    ProgramFolder();
    QString path() const { return dir_.path(); }
    QString configPath() const { return dir_.path() + QStringLiteral("/config/"); }

private:
    QTemporaryDir dir_;
};

// The whole program on virtual time against the simulated encoder, with a recording desktop.
// The simulator types into the focused widget; the main window is shown and active.
class AppFixture : public ::testing::Test {
protected:
    // Builds the program. Tests that need other options or a command line set them first.
    void start(const QString& commandLine = {});
    // Builds and runs the activate sequence; returns whether the program ended during it.
    bool startAndActivate(const QString& commandLine = {});
    void TearDown() override;

    // Clicks a control, as a user would; a message box that opens meanwhile takes the release.
    void click(QWidget* control, Qt::MouseButton button = Qt::LeftButton) {
        desktop.click(control, button);
    }

    VirtualEventPump pump;
    FakeDesktop desktop;
    RecordingShell shell;  // starts nothing unless a test hands it a real shell
    sim::Options simOptions;
    std::unique_ptr<sim::SimulatedEncoder> encoder;
    ProgramFolder folder;
    std::unique_ptr<App> app;
};

}  // namespace pallix::test

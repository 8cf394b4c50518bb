#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/Accessibility.h"

// Tests run without a display unless a test starts its own X server.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    pallix::installAccessibility();
    // Log-on registration writes into the user's autostart folder: tests, and the programs they
    // start, get a configuration folder of their own.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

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
    const int result = RUN_ALL_TESTS();
    // A run that skipped tests and failed none says so on a line of its own, by which ctest
    // reports the program as skipped (SKIP_REGULAR_EXPRESSION in tests/CMakeLists.txt); a run
    // with a failure never prints it, so that ctest reports the failure whatever was skipped.
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (result == 0 && skipped > 0)
        std::printf("Skipped without a failure: %d test%s, listed above as [  SKIPPED ].\n",
                    skipped, skipped == 1 ? "" : "s");
    std::fflush(stdout);
    return result;
}

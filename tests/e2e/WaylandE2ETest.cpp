#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>

#include "UploaderProcess.h"
#include "face/FaceLayout.h"
#include "face/Pallix.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

const QString kTerminal = QStringLiteral("pallix-test-terminal");
const QString kMainTitle = QStringLiteral("Pallix Uploader 3.0");

// The compositor's windows, as sway tells them.
QJsonArray views() {
    QJsonArray found;
    const std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.contains(QStringLiteral("app_id")) && !node.value(u"app_id").isNull())
            found.append(node);
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(
             run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")})
                 .toUtf8())
             .object());
    return found;
}

// The app id of the window that holds the keyboard focus; empty when none does.
QString focusedAppId() {
    for (const QJsonValue view : views())
        if (view[u"focused"].toBool()) return view[u"app_id"].toString();
    return {};
}

// The top-left corner of a window's client area on the output; none while it is not mapped.
std::optional<QPoint> clientOrigin(const QString& title) {
    for (const QJsonValue view : views()) {
        if (view[u"name"].toString() != title) continue;
        const QJsonObject rect = view[u"rect"].toObject();
        const QJsonObject inner = view[u"window_rect"].toObject();
        return QPoint(rect[u"x"].toInt() + inner[u"x"].toInt(),
                      rect[u"y"].toInt() + inner[u"y"].toInt());
    }
    return std::nullopt;
}

// The real program under a real Wayland compositor (tests/e2e/with-sway.sh), natively on
// Wayland, with the simulated encoder typing through the compositor's virtual keyboard. A terminal
// that records every byte it is given holds the keyboard focus before the program starts.
class WaylandE2ETest : public ::testing::Test {
protected:
    WaylandE2ETest() {
        QProcessEnvironment& env = uploader.environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // The compositor draws the frame, so that the client area is the window's surface.
        env.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
        env.insert(QStringLiteral("PALLIX_SIM_TYPING"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), uploader.workFolder());
    }

    ~WaylandE2ETest() override {
        terminal.kill();
        terminal.waitForFinished(5000);
    }

    QString typedPath() const { return uploader.workFolder() + QStringLiteral("/typed"); }

    // The terminal, in raw mode so that every key reaches the file at once, focused.
    void startTerminal() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), uploader.workFolder());
        terminal.setProcessEnvironment(env);
        terminal.setProcessChannelMode(QProcess::MergedChannels);
        terminal.start(
            QStringLiteral("foot"),
            {QStringLiteral("--app-id"), kTerminal, QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("stty raw -echo; exec cat >\"$0\""), typedPath()});
        ASSERT_TRUE(terminal.waitForStarted(10000)) << terminal.errorString().toStdString();
        ASSERT_TRUE(waitFor([&] { return focusedAppId() == kTerminal; }, 30s))
            << "the terminal did not get the keyboard focus\n"
            << terminal.readAll().toStdString();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(typedPath()); }, 30s));
    }

    void expectNothingTypedIntoTheTerminal() {
        EXPECT_EQ(contents(typedPath()), QByteArray()) << "the terminal was typed into";
    }

    // The colour on the output at a point of the main window's client area, from a screenshot.
    QColor colourAt(QPoint point) {
        const std::optional<QPoint> origin = clientOrigin(kMainTitle);
        if (!origin) return {};
        const QString shot = uploader.workFolder() + QStringLiteral("/output.png");
        run(QStringLiteral("grim"), {shot});
        return QImage(shot).pixelColor(*origin + point);
    }

    UploaderProcess uploader;
    QProcess terminal;
};

// Start-up reaches "Pallix Ready": its identify bytes answered, the release answered, and the
// progress bar turned from red to green.
TEST_F(WaylandE2ETest, ANormalStartReachesReady) {
    startTerminal();
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    const QStringList startUp = uploader.log();
    for (qsizetype i = 0; i + 2 < startUp.size(); i += 2)
        EXPECT_EQ(startUp.mid(i, 2), (QStringList{"rx FF", "tx pxl"})) << i;
    const QPoint progressBar = layout::kProgress.center();
    QColor colour;
    EXPECT_TRUE(
        waitFor([&] { return (colour = colourAt(progressBar)) == colours::kPureGreen; }, 10s))
        << "the progress bar is " << colour.name().toStdString() << ", not green\n"
        << uploader.output().toStdString();
    expectNothingTypedIntoTheTerminal();
}

// The log-on upload /p a /a: start-up's handshake, the upload of codeset A, the release, and the
// program ends by itself having written default.pxz.
TEST_F(WaylandE2ETest, ALogOnUploadCompletes) {
    startTerminal();
    uploader.start({QStringLiteral("/p"), QStringLiteral("a"), QStringLiteral("/a")});
    ASSERT_TRUE(uploader.waitForExit(120s)) << "the log-on upload did not end by itself\n"
                                            << uploader.log().join('\n').toStdString();
    EXPECT_EQ(uploader.exitCode(), 0) << uploader.output().toStdString();
    // Start-up's identify bytes (as many as the replies took) and the upload's own answered
    // identify byte count as one here.
    QStringList log = withoutRepeatedPasses(uploader.log());
    while (log.size() > 2 && log.mid(0, 4) == QStringList{"rx FF", "tx pxl", "rx FF", "tx pxl"})
        log.remove(0, 2);
    const QStringList expected =
        QStringList{"rx FF", "tx pxl"} + autoUploadAfterHandshake(uploader.configPath() + "A.pxz");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(contents(uploader.configPath() + "default.pxz"),
              contents(uploader.configPath() + "A.pxz"));
    expectNothingTypedIntoTheTerminal();
}

}  // namespace
}  // namespace pallix::test

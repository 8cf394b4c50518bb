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
const QString kPanelTitle = QStringLiteral("Simulated control panel");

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

// The compositor's node of a window of a process, found by its title; none while it is not mapped.
std::optional<QJsonObject> view(qint64 pid, const QString& title) {
    for (const QJsonValue view : views())
        if (view[u"pid"].toInteger() == pid && view[u"name"].toString() == title)
            return view.toObject();
    return std::nullopt;
}

// The process of the window that holds the keyboard focus; 0 when none does.
qint64 focusedProcess() {
    for (const QJsonValue view : views())
        if (view[u"focused"].toBool()) return view[u"pid"].toInteger();
    return 0;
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

// The compositor's window events from the moment this is made: windows made, focused, retitled and
// closed, as sway reports them to a subscriber.
class WindowEvents {
public:
    WindowEvents() {
        subscriber_.start(QStringLiteral("swaymsg"),
                          {QStringLiteral("-r"), QStringLiteral("-m"), QStringLiteral("-t"),
                           QStringLiteral("subscribe"), QStringLiteral("[\"window\"]")});
        subscriber_.waitForStarted(10000);
    }
    ~WindowEvents() {
        subscriber_.kill();
        subscriber_.waitForFinished(5000);
    }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;

    struct Event {
        QString change;  // "new", "focus", "title", "close", ...
        int window;      // the compositor's id of the window
        qint64 pid;      // its client's process
        QString appId;
    };
    // The events so far, in order: what has arrived, and what arrives within 100 ms of it.
    const QList<Event>& read() {
        while (subscriber_.waitForReadyRead(100)) {
        }
        while (subscriber_.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(subscriber_.readLine()).object();
            const QJsonObject window = event[u"container"].toObject();
            events_.append({event[u"change"].toString(), window[u"id"].toInt(),
                            window[u"pid"].toInteger(), window[u"app_id"].toString()});
            titles_[window[u"id"].toInt()] << window[u"name"].toString();
        }
        return events_;
    }
    // Whether the events hold a window of `appId` made since the subscription.
    bool made(const QString& appId) {
        for (const Event& event : read())
            if (event.change == u"new" && event.appId == appId) return true;
        return false;
    }
    // The titles that the window has had, in the events' order.
    QStringList titles(int window) const { return titles_.value(window); }

private:
    QProcess subscriber_;
    QList<Event> events_;
    QMap<int, QStringList> titles_;
};

// The real program under a real Wayland compositor (tests/e2e/with-sway.sh), natively on
// Wayland, with the simulated encoder typing through the compositor's virtual keyboard. A terminal
// that records every byte it is given holds the keyboard focus before the program starts.
class WaylandE2ETest : public ::testing::Test {
protected:
    // The encoder's replies: "window" typed through the compositor, or "line" on the keyboard
    // line, as the port helper passes them on.
    explicit WaylandE2ETest(const char* replies = "window") {
        QProcessEnvironment& env = uploader.environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // The compositor draws the frame, so that the client area is the window's surface.
        env.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
        env.insert(QStringLiteral("PALLIX_SIM_TYPING"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), uploader.workFolder());
        env.insert(QStringLiteral("PALLIX_SIM_REPLIES"), QString::fromLatin1(replies));
    }

    ~WaylandE2ETest() override {
        terminal.kill();
        terminal.waitForFinished(5000);
    }

    QString typedPath() const { return uploader.workFolder() + QStringLiteral("/typed"); }

    // The terminal, in raw mode so that every key reaches the file at once, focused; its window's
    // "new" event has reached `events`.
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
        ASSERT_TRUE(waitFor([&] { return events.made(kTerminal); }, 30s))
            << "the compositor's window events did not arrive";
    }

    // The program's own windows (not the simulated encoder's panel) that the compositor has had.
    QList<int> uploaderWindows() {
        QList<int> windows;
        for (const WindowEvents::Event& event : events.read())
            if (event.pid == uploader.processId() && !windows.contains(event.window) &&
                !events.titles(event.window).contains(kPanelTitle))
                windows << event.window;
        return windows;
    }

    // The windows of the program that were given the keyboard focus, panel or not.
    QList<int> focusedUploaderWindows() {
        QList<int> windows;
        for (const WindowEvents::Event& event : events.read())
            if (event.change == u"focus" && event.pid == uploader.processId())
                windows << event.window;
        return windows;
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

    WindowEvents events;
    UploaderProcess uploader;
    QProcess terminal;
};

// The same with either way of replying.
class WaylandRepliesTest : public WaylandE2ETest,
                           public ::testing::WithParamInterface<const char*> {
protected:
    WaylandRepliesTest() : WaylandE2ETest(GetParam()) {}
};

// The replies on the keyboard line: the program's windows need no keyboard focus.
class WaylandLineTest : public WaylandE2ETest {
protected:
    WaylandLineTest() : WaylandE2ETest("line") {}
};

// Start-up reaches "Pallix Ready": its identify bytes answered, the release answered, and the
// progress bar turned from red to green.
TEST_P(WaylandRepliesTest, ANormalStartReachesReady) {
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
TEST_P(WaylandRepliesTest, ALogOnUploadCompletes) {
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

INSTANTIATE_TEST_SUITE_P(Replies, WaylandRepliesTest, ::testing::Values("window", "line"));

// A compositor that gives a new window no focus (as GNOME and KDE prevent focus stealing by a
// program started without an activation token): the terminal keeps the focus throughout, start-up
// reaches "Pallix Ready" all the same, and nothing is typed into the terminal.
TEST_F(WaylandLineTest, StartsWhileTheTerminalKeepsTheFocus) {
    startTerminal();
    // The compositor is told before the program's first window, under the process id that the
    // program then keeps.
    uploader.start({}, {QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("swaymsg -q \"no_focus [pid=$$]\" && exec \"$0\" \"$@\"")});
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    EXPECT_EQ(uploader.log(), (QStringList{"rx FF", "tx pxl", "rx FE", "tx ok"}));
    QColor colour;
    EXPECT_TRUE(waitFor(
        [&] { return (colour = colourAt(layout::kProgress.center())) == colours::kPureGreen; },
        10s))
        << "the progress bar is " << colour.name().toStdString() << ", not green\n"
        << uploader.output().toStdString();
    EXPECT_FALSE(uploaderWindows().isEmpty()) << "the main window was not shown";
    EXPECT_EQ(focusedUploaderWindows(), QList<int>());
    EXPECT_EQ(focusedAppId(), kTerminal);
    expectNothingTypedIntoTheTerminal();
}

// The silent log-on upload /p a /a /s with the replies on the line shows no window at all: the
// compositor never has one of the program's (the simulated encoder's panel aside), and the
// upload completes with exactly the device's bytes and replies.
TEST_F(WaylandLineTest, ASilentLogOnUploadShowsNoWindow) {
    startTerminal();
    uploader.start(
        {QStringLiteral("/p"), QStringLiteral("a"), QStringLiteral("/a"), QStringLiteral("/s")});
    // Halfway through the upload, as the compositor's tree shows it.
    ASSERT_TRUE(uploader.waitForLog([](const QStringList& log) { return log.size() > 80; }, 60s))
        << uploader.log().join('\n');
    for (const QJsonValue view : views())
        EXPECT_FALSE(view[u"pid"].toInteger() == uploader.processId() &&
                     view[u"name"].toString() != kPanelTitle)
            << "a window of the program: " << view[u"name"].toString().toStdString();
    ASSERT_TRUE(uploader.waitForExit(120s)) << "the log-on upload did not end by itself\n"
                                            << uploader.log().join('\n').toStdString();
    EXPECT_EQ(uploader.exitCode(), 0) << uploader.output().toStdString();
    // Start-up's handshake, answered at once from the line, and the upload's.
    EXPECT_EQ(uploader.log(), QStringList({"rx FF", "tx pxl", "rx FF", "tx pxl"}) +
                                  autoUploadAfterHandshake(uploader.configPath() + "A.pxz"));
    EXPECT_EQ(contents(uploader.configPath() + "default.pxz"),
              contents(uploader.configPath() + "A.pxz"));
    EXPECT_EQ(uploaderWindows(), QList<int>());
    expectNothingTypedIntoTheTerminal();
}

#ifdef PALLIX_ACTIVATION_TOKEN
// The program running with its main window shown, and the terminal over it, holding the focus:
// then the program is started a second time, as from a desktop's menu.
class WaylandSecondStartTest : public WaylandLineTest {
protected:
    void SetUp() override {
        uploader.start();
        ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s))
            << uploader.log().join('\n');
        ASSERT_TRUE(waitFor([&] { return mainWindow().has_value(); }, 30s));
        startTerminal();
        // The terminal floats over the whole output, above the program's window.
        run(QStringLiteral("swaymsg"),
            {QStringLiteral("[app_id=%1] floating enable, resize set 1280 1024, move position 0 0")
                 .arg(kTerminal)});
        ASSERT_EQ(focusedAppId(), kTerminal);
        QProcessEnvironment& env = second.environment();
        env = uploader.environment();
        env.insert(QStringLiteral("PALLIX_SIM_LOG"), uploader.logPath());
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    }
    void TearDown() override {
        run(QStringLiteral("swaymsg"),
            {QStringLiteral("focus_on_window_activation"), QStringLiteral("focus")});
    }

    std::optional<QJsonObject> mainWindow() { return view(uploader.processId(), kMainTitle); }

    // The second start, given `token` as a desktop gives it (none when empty): it ends at once.
    void startAgain(const QString& token) {
        if (!token.isEmpty())
            second.environment().insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        second.start();
        ASSERT_TRUE(second.waitForExit(30s)) << "the second start did not end";
        EXPECT_EQ(second.exitCode(), 0) << second.output().toStdString();
    }

    UploaderProcess second;
};

// A token that the compositor gave, as it gives one to a desktop's launcher: the running window
// takes the focus. One that it never gave brings nothing forward: the window comes forward by the
// token that the second start passes on, not by one of its own.
TEST_F(WaylandSecondStartTest, WithAValidTokenTheRunningWindowTakesTheFocus) {
    startAgain(QStringLiteral("a-token-the-compositor-never-gave"));
    EXPECT_FALSE(waitFor([&] { return focusedProcess() == uploader.processId(); }, 2s));
    EXPECT_EQ(focusedAppId(), kTerminal);

    const QString token = run(QStringLiteral(PALLIX_ACTIVATION_TOKEN), {}).trimmed();
    ASSERT_FALSE(token.isEmpty()) << "the compositor gave no token";
    startAgain(token);
    EXPECT_TRUE(waitFor([&] { return focusedProcess() == uploader.processId(); }, 10s))
        << "the focus stays with " << focusedAppId().toStdString();
    EXPECT_EQ(uploader.log(), (QStringList{"rx FF", "tx pxl", "rx FE", "tx ok"}))
        << "the second start sent something";
    expectNothingTypedIntoTheTerminal();
}

// Without a token, as from a terminal, the running window asks for its own: a compositor that then
// only marks it (as GNOME and KDE do without a user's input behind the token, and as sway does
// when told so) shows it as wanting attention, and the terminal keeps the focus.
TEST_F(WaylandSecondStartTest, WithoutATokenTheRunningWindowWantsAttention) {
    run(QStringLiteral("swaymsg"),
        {QStringLiteral("focus_on_window_activation"), QStringLiteral("urgent")});
    ASSERT_FALSE(mainWindow().value_or(QJsonObject())[u"urgent"].toBool());
    startAgain({});
    EXPECT_TRUE(
        waitFor([&] { return mainWindow().value_or(QJsonObject())[u"urgent"].toBool(); }, 10s))
        << "the window was not marked urgent";
    EXPECT_EQ(focusedAppId(), kTerminal);
    expectNothingTypedIntoTheTerminal();
}
#endif

}  // namespace
}  // namespace pallix::test

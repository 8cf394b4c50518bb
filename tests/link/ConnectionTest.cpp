/*
 * Drives the connection handshake of a built program through the fixture's simulated device, event
 * pump and desktop, and checks the status captions, the bytes the encoder received, the overlay
 * images and the flags left behind. Each test sets the simOptions faults before startRecording
 * builds the program, then activates it. A connection that ends the program surfaces as a
 * ProgramEnded exception. Timing cases hook pump.onWait and pump.schedule to type a reply or click
 * an image inside a wait. Tests that loop over cases call TearDown themselves before the next
 * startRecording.
 */
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTest>

#include "AppFixture.h"
#include "link/Protocol.h"

namespace pallix::test {
namespace {

// Adds a caption log to AppFixture, and an activation call that reports an ended program as a
// result instead of an exception.
class ConnectionTest : public AppFixture {
protected:
    // Records every status caption from the moment the program is built.
    void startRecording(const QString& commandLine = {}) {
        start(commandLine);
        // Connected after start returns and before any activation, so every handshake caption
        // lands in captions; nothing clears the log, so tests that reuse it clear it by hand.
        QObject::connect(&app->window, &Pallix::statusChanged,
                         [this](const QString& caption) { captions << caption; });
    }
    // Returns true only when Form_Activate ends the program by throwing ProgramEnded; other
    // exceptions reach the test. A failed connection without SilentMode still returns false.
    bool activate() {
        try {
            app->Form_Activate();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }
    Connection& connection() { return app->connection; }
    QStringList captions;
};

// At start-up the reply field still holds "F12": the first attempt cannot match, the second does.
TEST_F(ConnectionTest, StartUpRecognisesTheDeviceAtTheSecondAttempt) {
    startRecording();
    ASSERT_FALSE(activate());
    EXPECT_EQ(captions,
              (QStringList{"Connection Attempt # 1", "Connection Attempt # 2", "Pallix Ready"}));
    // Both flags end at zero after a success; a failed handshake leaves DeviceBusy at -1 instead.
    EXPECT_EQ(connection().ConnectAttempt, 0);
    EXPECT_EQ(connection().DeviceBusy, 0);
    EXPECT_TRUE(app->window.img_LixDark->isHidden());
    EXPECT_TRUE(app->window.img_ExitDark->isHidden());
    for (auto* overlay : app->window.img_PSDark) EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(app->window.shp_Progress->backColor(), colours::kPureGreen);
    EXPECT_TRUE(app->window.tmr_ProfSelAni.isEnabled());
    // Two identify bytes, then the release; its "ok" arrived and was waited for.
    EXPECT_EQ(encoder->received(), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(connection().reply(), "ok");
}

TEST_F(ConnectionTest, BypassSucceedsAtTheFirstAttemptWithoutADevice) {
    simOptions.faults.noDevice = true;
    startRecording(QStringLiteral("/B"));
    ASSERT_FALSE(activate());
    EXPECT_EQ(connection().BypassMode, -1);
    EXPECT_EQ(captions, (QStringList{"Connection Attempt # 1", "Pallix Ready"}));
    // The bypass still sends the identify byte 0xFF first, though noDevice means nothing answers
    // it.
    EXPECT_EQ(encoder->received().front(), 0xFF);
}

TEST_F(ConnectionTest, FiveFailuresEndInConnectionFailed) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    // Five attempt captions plus "Connection Failed" make six, so the handshake stops after the
    // fifth attempt.
    ASSERT_EQ(captions.size(), 6);
    EXPECT_EQ(captions.back(), "Connection Failed");
    EXPECT_EQ(captions[4], "Connection Attempt # 5");
    EXPECT_EQ(connection().ConnectAttempt, 0);
    EXPECT_TRUE(app->window.img_ExitDark->isHidden());
    EXPECT_FALSE(app->window.img_LixDark->isHidden());
    EXPECT_EQ(connection().DeviceBusy, -1);
    // Without SilentMode a failure shows no message box, only the caption and the dark retry
    // image.
    EXPECT_TRUE(desktop.messages.empty());
    // The release is sent all the same; its wait is bounded.
    EXPECT_EQ(encoder->received().back(), 0xFE);
}

// Each attempt gives the device 0.2 s: a word completed just inside connects at that attempt,
// one completed just outside does not.
TEST_F(ConnectionTest, TheIdentificationWordMustCompleteWithinTheAttemptsWait) {
    const std::pair<Micros, bool> cases[] = {{Connection::kAttemptWait - 1ms, true},
                                             {Connection::kAttemptWait + 1ms, false}};
    for (const auto& [delay, accepted] : cases) {
        SCOPED_TRACE(delay.count());
        simOptions.faults.noDevice = true;
        startRecording();
        bool answered = false;
        pump.onWait = [&, delay = delay](std::optional<Micros> limit) {
            // Only the first wait whose limit equals kAttemptWait schedules the typing:
            // std::exchange returns the old false once and then true. Waits with other limits,
            // such as the release's, are ignored.
            if (limit != Connection::kAttemptWait || std::exchange(answered, true)) return;
            // With noDevice the simulator answers nothing, so the word reaches the program by
            // typing into the reply field.
            pump.schedule(delay, [this] { QTest::keyClicks(app->window.Text1, "pxl"); });
        };
        // ConnectDevice is called directly on a cleared reply, so the start-up text in the field
        // plays no part.
        connection().clearReply();
        connection().ConnectDevice();
        ASSERT_TRUE(answered);
        if (accepted) {
            EXPECT_EQ(captions, (QStringList{"Connection Attempt # 1", "Pallix Ready"}));
        } else {
            // In the late case only the first two captions are checked; what later attempts do is
            // not examined.
            ASSERT_GE(captions.size(), 2);
            EXPECT_EQ(captions.mid(0, 2),
                      (QStringList{"Connection Attempt # 1", "Connection Attempt # 2"}));
        }
        // onWait captures locals by reference, so it is cleared before they go out of scope.
        pump.onWait = nullptr;
        TearDown();
        captions.clear();
    }
}

// A wrong or differently cased word, or extra characters, never match.
TEST_F(ConnectionTest, OnlyTheExactIdentificationWordConnects) {
    // identifyAs makes the simulator answer with this word; "PXL" differs in case, "xpxl" has an
    // extra leading character and "px" is cut short.
    for (const char* word : {"PXL", "xpxl", "px"}) {
        SCOPED_TRACE(word);
        simOptions.faults.identifyAs = word;
        startRecording();
        ASSERT_FALSE(activate());
        EXPECT_EQ(app->window.status(), "Connection Failed");
        TearDown();
    }
}

TEST_F(ConnectionTest, SilentFailureShowsTheMessageAndEnds) {
    simOptions.faults.noDevice = true;
    startRecording();
    // Set after start and before activation, so it governs the outcome of this handshake; activate
    // must then report an ended program.
    connection().SilentMode = -1;
    EXPECT_TRUE(activate());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Pallix Connection Failed");
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Critical);
    EXPECT_EQ(desktop.messages[0].title, "Pallix Uploader 3.0");
}

TEST_F(ConnectionTest, EnterAndEscapeNeverReachTheReplyField) {
    startRecording();
    auto* field = app->window.Text1;
    field->clear();
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::keyClick(field, Qt::Key_Escape);
    // Ctrl+M and Ctrl+[ carry a carriage return and an escape as text under other key codes. With
    // them the field is expected to filter by the text as well as by the key, so only A and B
    // remain.
    QKeyEvent cr(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &cr);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_BracketLeft, Qt::ControlModifier,
                  QStringLiteral("\x1b"));
    QCoreApplication::sendEvent(field, &esc);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(ConnectionTest, ExitImageEndsAtOnceWhenNotConnected) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    // Counted before the click, so an equal count afterwards shows that an unconnected exit sends
    // no release.
    const std::size_t sent = encoder->received().size();
    EXPECT_THROW(connection().Image19_Click(), ProgramEnded);
    EXPECT_EQ(encoder->received().size(), sent);
}

TEST_F(ConnectionTest, ExitImageReleasesTheDeviceBeforeEnding) {
    startRecording();
    ASSERT_FALSE(activate());
    const std::size_t sent = encoder->received().size();
    EXPECT_THROW(connection().Image19_Click(), ProgramEnded);
    // Exactly one more byte, the release 0xFE, and its "ok" was read before the program ended.
    ASSERT_EQ(encoder->received().size(), sent + 1);
    EXPECT_EQ(encoder->received().back(), 0xFE);
    EXPECT_EQ(connection().reply(), "ok");
}

TEST_F(ConnectionTest, RetryImageActsOnlyAfterAFailedConnection) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    // Connected now? No: the device appears, and the retry connects.
    encoder->options().faults.noDevice = false;
    // The device is brought back on the running encoder through options(); the tests set
    // simOptions only before start.
    const std::size_t sent = encoder->received().size();
    connection().img_LixDark_Click();
    EXPECT_EQ(app->window.status(), "Pallix Ready");
    EXPECT_GT(encoder->received().size(), sent);
    // A click while connected does nothing.
    const std::size_t after = encoder->received().size();
    captions.clear();
    // A click after a success must send nothing and raise no caption.
    connection().img_LixDark_Click();
    EXPECT_EQ(encoder->received().size(), after);
    EXPECT_TRUE(captions.isEmpty());
}

// The retry image is a real click target while the logo is dark.
TEST_F(ConnectionTest, RetryImageTakesClicks) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    encoder->options().faults.noDevice = false;
    // click() sends mouse events, so the image must be shown and take mouse input.
    click(app->window.img_LixDark);
    EXPECT_EQ(app->window.status(), "Pallix Ready");
}

TEST_F(ConnectionTest, ASecondActivationRepeatsNothing) {
    startRecording();
    ASSERT_FALSE(activate());
    const std::size_t sent = encoder->received().size();
    captions.clear();
    ASSERT_FALSE(activate());
    // ActivateCount keeps counting activations, yet the handshake ran only during the first.
    EXPECT_GE(app->ActivateCount, 2);
    EXPECT_EQ(encoder->received().size(), sent);
    EXPECT_TRUE(captions.isEmpty());
}

// One exchange at a time: a retry or exit while a release waits only beeps.
TEST_F(ConnectionTest, ActionsDuringAnExchangeBeepAndChangeNothing) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    // tried becomes true only because ReleaseDevice's wait runs the pump past the click scheduled
    // 50 ms ahead.
    bool tried = false;
    // Click the retry image from inside the release's wait.
    pump.schedule(50ms, [&] {
        tried = true;
        connection().img_LixDark_Click();
    });
    const int beeps = desktop.beeps;
    const std::size_t sent = encoder->received().size();
    connection().ReleaseDevice();
    EXPECT_TRUE(tried);
    // The refused click gives exactly one beep and starts no exchange.
    EXPECT_EQ(desktop.beeps, beeps + 1);
    EXPECT_EQ(encoder->received().size(), sent + 1);  // only the release itself
}

TEST_F(ConnectionTest, ReleaseWaitIsBounded) {
    simOptions.faults.noDevice = true;
    startRecording();
    const Micros before = pump.now();
    connection().ReleaseDevice();
    const Micros waited = pump.now() - before;
    EXPECT_GE(waited, Connection::kReleaseWait);
    // Up to 500 ms of slack is allowed over kReleaseWait for the pump's steps.
    EXPECT_LT(waited, Connection::kReleaseWait + 500ms);
}

// Closing the window without a device releases (bounded) and ends the program.
TEST_F(ConnectionTest, ClosingWithoutADeviceEnds) {
    simOptions.faults.noDevice = true;
    startRecording();
    ASSERT_FALSE(activate());
    QCloseEvent close;
    // The close event goes through Form_Terminate, which sends the release 0xFE and then ends the
    // program.
    EXPECT_THROW(app->Form_Terminate(&close), ProgramEnded);
    EXPECT_EQ(encoder->received().back(), 0xFE);
}

TEST(CenterForm, CentresWithinTheScreenLessItsBottomMargin) {
    // The left is (15360 − 9600) / 2 = 2880. The top, 2042.5, is half of 11520 − 7000 = 4520 after
    // a further 435 is taken off.
    const QPointF place = centerFormPosition(15360, 11520, 9600, 7000);
    EXPECT_DOUBLE_EQ(place.y(), 2042.5);
    EXPECT_DOUBLE_EQ(place.x(), 2880);
    // The top is rounded before halving, the left is not rounded at all.
    const QPointF odd = centerFormPosition(15361, 11520.4, 9600, 7000);
    // 11520.4 rounds to 11520 and leaves the top at 2042.5, while (15361 − 9600) / 2 = 2880.5
    // stays unrounded.
    EXPECT_DOUBLE_EQ(odd.y(), 2042.5);
    EXPECT_DOUBLE_EQ(odd.x(), 2880.5);
}

}  // namespace
}  // namespace pallix::test

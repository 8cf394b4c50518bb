#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "AppFixture.h"
#include "link/Protocol.h"
#include "state/CodesetFile.h"

namespace pallix::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

class UploadTest : public AppFixture {
protected:
    // Starts the program, connected, with `letter` chosen. Records every caption from then on.
    void ready(QChar letter = u'A') {
        captions.clear();
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        choose(letter);
        QObject::connect(&app->window, &Pallix::statusChanged,
                         [this](const QString& caption) { captions << caption; });
    }
    // Chooses a codeset with its letter button.
    void choose(QChar letter) {
        click(app->window.imgPS[static_cast<std::size_t>(letter.unicode() - u'A')]);
        ASSERT_EQ(app->window.lbl_CSelect->text(), QString(letter));
        ASSERT_TRUE(app->window.img_UploadDark->isHidden());
    }
    // What the selector does for a letter, in a state where its button refuses.
    void chooseDirectly(QChar letter) {
        app->codeset.CurrentSet = letter;
        ASSERT_TRUE(app->codesetStore.LoadCodeset());
        app->window.lbl_CSelect->setText(letter);
        app->window.img_UploadDark->hide();
    }
    // Clicks the upload button; returns the bytes that the device received meanwhile.
    Bytes upload() {
        const std::size_t before = encoder->received().size();
        click(app->window.Image1);
        return Bytes(encoder->received().begin() + static_cast<std::ptrdiff_t>(before),
                     encoder->received().end());
    }
    // The key codes of the codeset file of `letter`, as the test reads them: the number in front
    // of the comma on lines 3 to 74.
    Bytes fileCodes(QChar letter) const {
        const QList<QByteArray> lines =
            contents(folder.configPath() + letter + QStringLiteral(".pxz")).split('\n');
        Bytes codes;
        for (qsizetype line = 2; line < 2 + protocol::kInputs && line < lines.size(); ++line)
            codes.push_back(static_cast<std::uint8_t>(lines[line].split(',').front().toInt()));
        EXPECT_EQ(codes.size(), std::size_t{protocol::kInputs}) << "codeset " << letter.toLatin1();
        return codes;
    }
    // One pass as the device should receive it: the 72 codes of the codeset file of `letter` in
    // input order, then the mode byte (1 custom, 0 PX).
    Bytes pass(QChar letter, std::uint8_t mode) const {
        Bytes bytes = fileCodes(letter);
        bytes.push_back(mode);
        return bytes;
    }
    static Bytes framed(const Bytes& passBytes) {
        Bytes bytes{0xFF};
        bytes.insert(bytes.end(), passBytes.begin(), passBytes.end());
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
        return bytes;
    }
    QString defaultFile() const { return folder.configPath() + QStringLiteral("default.pxz"); }
    Upload& upload_() { return app->upload; }
    int passes() const { return static_cast<int>(captions.count(status::kUploading)); }

    QStringList captions;
};

TEST_F(UploadTest, SendsTheCodesetBetweenTwoHandshakes) {
    ready(u'A');
    app->CustomMode = 0;
    const Bytes sent = upload();

    EXPECT_EQ(sent, framed(pass(u'A', 0)));
    EXPECT_EQ(sent[protocol::kUploadBytes], 0);  // the mode byte
    EXPECT_EQ(app->codeset.KeyPos[72], 0);
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(encoder->mode(), 0);
    for (int i = 0; i < protocol::kInputs; ++i)
        EXPECT_EQ(encoder->codes()[static_cast<std::size_t>(i)],
                  fileCodes(u'A')[static_cast<std::size_t>(i)]);

    // Its stages, and a connected window at the end.
    EXPECT_EQ(captions.front(), "Connection Attempt # 1");
    const auto uploading = captions.indexOf(status::kUploading);
    ASSERT_GE(uploading, 0);
    EXPECT_EQ(captions.mid(uploading), (QStringList{"Uploading Codes", "Programming Finished",
                                                    "Connection Attempt # 1", "Pallix Ready"}));
    EXPECT_EQ(app->window.lbl_CSelect->palette().color(QPalette::WindowText), colours::kPureGreen);
    EXPECT_EQ(app->connection.DeviceBusy, 0);
    EXPECT_TRUE(app->window.img_ExitDark->isHidden());
    EXPECT_FALSE(desktop.waitCursor);
    EXPECT_FALSE(upload_().running());
    EXPECT_TRUE(upload_().confirmed());
    EXPECT_EQ(desktop.beeps, 0);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(UploadTest, DefaultCodesetIsTheLoadedFileByteForByte) {
    for (const QChar letter : {u'A', u'C', u'O'}) {
        SCOPED_TRACE(QString(letter).toStdString());
        ready(letter);
        upload();
        ASSERT_EQ(app->window.status(), status::kReady);
        const QByteArray lettered = contents(folder.configPath() + letter + ".pxz");
        ASSERT_FALSE(lettered.isEmpty());
        EXPECT_EQ(contents(defaultFile()), lettered);
        TearDown();
    }
}

// A faulty acknowledgement ends the pass at that byte; the device is released, the handshake
// made again and the whole pass sent from the start.
struct FaultyAck {
    int byte;                           // 1..73
    std::optional<std::string> answer;  // none: no answer at all
};

class UploadFaultyAckTest : public UploadTest, public ::testing::WithParamInterface<FaultyAck> {};

TEST_P(UploadFaultyAckTest, ForcesANewPass) {
    ready(u'B');
    encoder->options().faults.ackAtByte = GetParam().byte;
    encoder->options().faults.ackText = GetParam().answer;
    // The device behaves from the second pass on.
    QObject::connect(&app->window, &Pallix::statusChanged, [this](const QString& caption) {
        if (caption == status::kUploading && passes() == 2) encoder->options().faults = {};
    });
    const Bytes sent = upload();

    const Bytes full = pass(u'B', 1);
    Bytes expected{0xFF};
    expected.insert(expected.end(), full.begin(), full.begin() + GetParam().byte);
    expected.push_back(0xFE);  // release
    for (std::uint8_t b : framed(full)) expected.push_back(b);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(passes(), 2);
    EXPECT_TRUE(upload_().confirmed());
    EXPECT_EQ(app->window.status(), status::kReady);
    EXPECT_EQ(contents(defaultFile()), contents(folder.configPath() + "B.pxz"));
    EXPECT_TRUE(desktop.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Acknowledgements, UploadFaultyAckTest,
                         ::testing::Values(FaultyAck{10, "ok"},         // "ok" for an earlier byte
                                           FaultyAck{73, "1"},          // "1" for the mode byte
                                           FaultyAck{1, std::nullopt},  // no answer
                                           FaultyAck{40, "2"}));        // another answer

// A device that never takes the codeset: the upload gives up, tells the user, releases the
// device and leaves default.pxz alone. In silent mode as well.
TEST_F(UploadTest, GivesUpAfterABoundOfFailedPasses) {
    for (const short silent : {short{0}, short{-1}}) {
        SCOPED_TRACE(silent);
        ready(u'A');
        const QByteArray earlier("an earlier default codeset\r\n");
        {
            QFile file(defaultFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        app->connection.SilentMode = silent;
        encoder->options().faults.ackAtByte = 10;
        encoder->options().faults.ackText = "ok";
        const Bytes sent = upload();

        EXPECT_EQ(passes(), Upload::kMaxFailedPasses);
        EXPECT_FALSE(upload_().confirmed());
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(desktop.messages[0].text.contains("did not accept the codeset"));
        EXPECT_TRUE(desktop.messages[0].text.contains("Check that"));
        EXPECT_EQ(contents(defaultFile()), earlier);
        EXPECT_EQ(sent.back(), 0xFE);  // released
        EXPECT_EQ(app->window.status(), status::kReady);
        EXPECT_EQ(app->connection.DeviceBusy, 0);
        EXPECT_TRUE(app->window.img_ExitDark->isHidden());
        EXPECT_FALSE(desktop.waitCursor);
        EXPECT_EQ(app->window.windowTitle(), kAppTitle);
        EXPECT_EQ(app->window.lbl_CSelect->palette().color(QPalette::WindowText), colours::kRed);

        // The user can try again at once.
        encoder->options().faults = {};
        upload();
        EXPECT_EQ(encoder->uploadsCompleted(), 1);
        EXPECT_TRUE(upload_().confirmed());
        EXPECT_EQ(contents(defaultFile()), contents(folder.configPath() + "A.pxz"));
        TearDown();
        desktop = FakeDesktop();
    }
}

TEST_F(UploadTest, ADeviceThatVanishesEndsInConnectionFailed) {
    ready(u'A');
    encoder->options().faults.noDevice = true;
    upload();

    EXPECT_EQ(passes(), Upload::kMaxFailedPasses);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains("did not accept the codeset"));
    EXPECT_EQ(app->window.status(), status::kFailed);
    EXPECT_FALSE(upload_().confirmed());
    EXPECT_FALSE(QFile::exists(defaultFile()));
    EXPECT_FALSE(desktop.waitCursor);
    EXPECT_FALSE(upload_().running());
}

TEST_F(UploadTest, BypassWithoutADeviceEndsItsPassAfterOneByteAndCompletes) {
    ready(u'A');
    encoder->options().faults.noDevice = true;
    app->connection.BypassMode = -1;
    const Micros start = pump.now();
    const Bytes sent = upload();

    EXPECT_EQ(sent, (Bytes{0xFF, fileCodes(u'A')[0], 0xFF, 0xFE}));
    EXPECT_GT(pump.now() - start, Upload::kAckWait);
    EXPECT_EQ(passes(), 1);
    // Completed, but the device acknowledged nothing.
    EXPECT_FALSE(upload_().confirmed());
    EXPECT_TRUE(captions.contains(status::kFinished));
    EXPECT_EQ(app->window.status(), status::kReady);
    EXPECT_EQ(contents(defaultFile()), contents(folder.configPath() + "A.pxz"));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(UploadTest, SilentTitleGrowsByADashEveryFourBytes) {
    ready(u'A');
    app->connection.SilentMode = -1;
    QStringList titles;
    QObject::connect(&app->window, &QWidget::windowTitleChanged,
                     [&titles](const QString& title) { titles << title; });
    upload();

    QStringList expected{"PX:"};
    for (int dashes = 1; dashes <= 19; ++dashes) expected << "PX:" + QString(dashes, u'-');
    expected << kAppTitle;
    EXPECT_EQ(titles, expected);
}

TEST_F(UploadTest, WithoutSilentModeTheTitleStays) {
    ready(u'A');
    QSignalSpy titles(&app->window, &QWidget::windowTitleChanged);
    upload();
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(app->window.windowTitle(), kAppTitle);
}

// What the window shows while a byte waits for its acknowledgement.
struct Shown {
    float bar;
    double line1, line2;
    QString bits;
    bool balloon, lines, timer;
    short busy;
};

TEST_F(UploadTest, ProgressFollowsTheBytes) {
    simOptions.keyDelay = 10ms;  // slow enough for the lamp to blink
    ready(u'A');
    std::map<int, Shown> shown;
    std::set<bool> lamp;
    QObject::connect(app->window.Text1, &QLineEdit::textChanged, [&](const QString&) {
        if (app->window.status() != status::kUploading) return;
        Pallix& w = app->window;
        shown[upload_().CodeIndex] = {w.shp_Progress->widthF(),
                                      w.Line1->x2(),
                                      w.Line2->x2(),
                                      w.lbl_LixBin->text(),
                                      !w.img_balloon->isHidden(),
                                      !w.Line1->isHidden() && !w.Line2->isHidden(),
                                      w.Timer1.isEnabled(),
                                      app->connection.DeviceBusy};
        lamp.insert(!w.Image18->isHidden());
    });
    upload();

    ASSERT_EQ(shown.size(), 73u);
    for (const auto& [index, width] : {std::pair{0, 0.0f}, {36, 128.5f}, {72, 257.0f}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shown[index].bar, width);
        EXPECT_EQ(shown[index].line1, width + 32.0);
        EXPECT_EQ(shown[index].line2, width + 32.0);
    }
    upload_().CodeToBits(app->codeset.KeyPos[10]);
    EXPECT_EQ(shown[10].bits, upload_().BitString);
    EXPECT_EQ(shown[72].bits, "1000000");  // custom mode
    for (const auto& [index, s] : shown) {
        EXPECT_TRUE(s.balloon && s.lines && s.timer) << index;
        EXPECT_EQ(s.busy, -1) << index;
    }
    EXPECT_EQ(lamp, (std::set<bool>{false, true}));

    // After the pass.
    Pallix& w = app->window;
    EXPECT_EQ(w.shp_Progress->widthF(), 257.0f);
    EXPECT_EQ(w.shp_Progress->backColor(), colours::kPureGreen);
    EXPECT_EQ(w.shp_Progress->fillColor(), colours::kPureGreen);
    EXPECT_FALSE(w.Timer1.isEnabled());
    EXPECT_TRUE(w.Image18->isHidden());
    EXPECT_TRUE(w.Line1->isHidden());
    EXPECT_TRUE(w.Line2->isHidden());
    EXPECT_TRUE(w.lbl_LixBin->text().isEmpty());
    EXPECT_TRUE(w.img_balloon->isHidden());
}

TEST_F(UploadTest, BitStringShowsBitsZeroToSixFirstBitFirst) {
    start();
    const std::vector<std::pair<int, QString>> cases{
        {0, "0000000"}, {5, "1010000"}, {72, "0001001"}, {127, "1111111"}, {255, "1111111"}};
    for (const auto& [code, bits] : cases) {
        upload_().CodeToBits(code);
        EXPECT_EQ(upload_().BitString, bits) << code;
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(upload_().Bits[static_cast<std::size_t>(k)], bits[k] == u'1' ? 1 : 0);
    }
}

TEST_F(UploadTest, Timer1BlinksTheLamp) {
    start();
    ASSERT_TRUE(app->window.Image18->isHidden());
    upload_().Timer1_Timer();
    EXPECT_FALSE(app->window.Image18->isHidden());
    upload_().Timer1_Timer();
    EXPECT_TRUE(app->window.Image18->isHidden());
}

// Not connected, or no codeset chosen: a beep and nothing else.
TEST_F(UploadTest, RefusedWithABeepUnlessReadyWithACodeset) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        if (!connected) simOptions.faults.noDevice = true;
        ASSERT_FALSE(startAndActivate());
        if (connected)
            app->window.img_UploadDark->hide();  // no codeset: lbl_CSelect "--"
        else
            chooseDirectly(u'A');
        const QString caption = app->window.status();
        const std::size_t before = encoder->received().size();
        click(app->window.Image1);
        EXPECT_EQ(desktop.beeps, 1);
        EXPECT_EQ(encoder->received().size(), before);
        EXPECT_EQ(app->window.status(), caption);
        EXPECT_TRUE(desktop.messages.empty());
        EXPECT_FALSE(QFile::exists(defaultFile()));
        TearDown();
        simOptions = {};
        desktop = FakeDesktop();
    }
}

// Clicks on the upload button while an upload runs, in a pass and during the final release
// (when the caption reads "Pallix Ready" again), only beep.
TEST_F(UploadTest, NoSecondUploadStartsInsideOne) {
    ready(u'A');
    int clicks = 0;
    QObject::connect(&app->window, &Pallix::statusChanged, [&](const QString& caption) {
        const bool inPass = caption == status::kUploading;
        const bool inFinalRelease =
            caption == status::kReady && captions.contains(status::kFinished);
        if (inPass || inFinalRelease)
            pump.schedule(0us, [&] {
                ++clicks;
                click(app->window.Image1);
            });
    });
    const Bytes sent = upload();

    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(desktop.beeps, 2);
    EXPECT_EQ(sent, framed(pass(u'A', 1)));
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
}

// A codeset file may hold numbers that the device does not take as keys: 254 and 255 are its
// release and identify commands, and others do not fit in a byte. Such a codeset loads, but is
// never sent; the message names the input by its terminal and layer, and the number.
TEST_F(UploadTest, AKeyNumberTheDeviceCannotTakeStopsTheUploadBeforeAnyByte) {
    struct Case {
        short code;
        int input;
        const char* terminal;
        bool sent;
    };
    const Case cases[] = {
        {253, 62, "", true},
        {0, 5, "", true},
        {254, 62, "terminal 1 (shifted)", false},
        {255, 30, "terminal 1 (normal)", false},
        {256, 5, "terminal D2", false},
        {-1, 71, "terminal R (shifted)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Codeset codeset;
        codeset.CodesetName = QStringLiteral("ODD KEYS");
        codeset.LaunchTarget = kNoLaunchTarget;
        for (std::size_t i = 0; i < Codeset::kInputs; ++i) codeset.KeyPos[i] = 20;
        codeset.KeyPos[static_cast<std::size_t>(c.input)] = c.code;
        {
            QFile file(folder.configPath() + QStringLiteral("B.pxz"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*codesetfile::serialize(codeset).bytes);
        }
        ready(u'B');
        ASSERT_EQ(app->codeset.KeyPos[static_cast<std::size_t>(c.input)], c.code);
        const Bytes sent = upload();
        if (c.sent) {
            EXPECT_EQ(sent, framed(pass(u'B', 1)));
            EXPECT_TRUE(desktop.messages.empty());
        } else {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(desktop.messages.size(), 1u);
            const QString& text = desktop.messages[0].text;
            EXPECT_TRUE(text.contains(QLatin1String(c.terminal))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(" number %1,").arg(c.code)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("editor"))) << text.toStdString();
            EXPECT_EQ(app->window.status(), status::kReady);
            EXPECT_TRUE(captions.isEmpty());
            EXPECT_FALSE(QFile::exists(defaultFile()));
            EXPECT_FALSE(upload_().running());
        }
        TearDown();
        QFile::remove(defaultFile());
        desktop = FakeDesktop();
    }
}

// Each byte gives the device 1 s for its acknowledgement: one completed just inside keeps the
// pass going, one completed just outside ends it, and the pass is repeated.
TEST_F(UploadTest, AnAcknowledgementMustCompleteWithinOneSecond) {
    const std::pair<Micros, int> cases[] = {{Upload::kAckWait - 1ms, 1},
                                            {Upload::kAckWait + 1ms, 2}};
    for (const auto& [delay, expectedPasses] : cases) {
        SCOPED_TRACE(delay.count());
        ready(u'A');
        // The device leaves the tenth byte unanswered; the test answers it instead, once.
        encoder->options().faults.ackAtByte = 10;
        // The first one-second wait after the device got the handshake and ten bytes is the wait
        // for that acknowledgement (the send's own wait begins before its byte has gone).
        const std::size_t tenthByte = encoder->received().size() + 11;
        bool answered = false;
        pump.onWait = [&, delay = delay](std::optional<Micros> limit) {
            if (limit != Upload::kAckWait || encoder->received().size() != tenthByte || answered)
                return;
            answered = true;
            encoder->options().faults.ackAtByte = 0;
            pump.schedule(delay, [this] { QTest::keyClicks(app->window.Text1, "1"); });
        };
        upload();
        pump.onWait = nullptr;
        ASSERT_TRUE(answered);
        EXPECT_EQ(passes(), expectedPasses);
        EXPECT_EQ(encoder->uploadsCompleted(), 1);
        EXPECT_TRUE(desktop.messages.empty());
        TearDown();
    }
}

// The launcher's place: after the final release, only when a launch was asked for.
TEST_F(UploadTest, StartsTheLaunchTargetAfterTheFinalRelease) {
    for (const short launch : {short{-1}, short{0}}) {
        SCOPED_TRACE(launch);
        ready(u'A');
        app->launch.LaunchAfterUpload = launch;
        std::optional<Bytes> sentBeforeLaunch;
        upload_().startLaunchTarget = [&] { sentBeforeLaunch = encoder->received(); };
        upload();
        EXPECT_EQ(sentBeforeLaunch.has_value(), launch != 0);
        if (sentBeforeLaunch) {
            EXPECT_EQ(sentBeforeLaunch->back(), 0xFE);
        }
        EXPECT_EQ(encoder->uploadsCompleted(), 1);
        TearDown();
    }
}

}  // namespace
}  // namespace pallix::test

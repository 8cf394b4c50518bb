#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <deque>
#include <set>

#include "AppFixture.h"
#include "keys/ScanCodes.h"
#include "link/Protocol.h"
#include "mainwindow/WiringCheck.h"
#include "state/CodesetFile.h"
#include "wiring/CheckCodeset.h"
#include "wiring/WiringWindow.h"

namespace pallix::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using wiring::WiringWindow;

// What a file holds, or nothing when it does not exist; read by the test itself.
std::optional<QByteArray> bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// An upload as the device receives it: a handshake, the 72 keys and the mode byte, then the
// final handshake and release.
Bytes framedUpload(const std::array<short, Codeset::kInputs>& keys, int mode) {
    Bytes bytes{protocol::kIdentify};
    for (short key : keys) bytes.push_back(std::uint8_t(key));
    bytes.push_back(std::uint8_t(mode));
    bytes.push_back(protocol::kIdentify);
    bytes.push_back(protocol::kRelease);
    return bytes;
}

// A question of the check's and the answer given.
struct Question {
    QString text;
    QString yes;
};

class WiringCheckTest : public AppFixture {
protected:
    void SetUp() override {
        // The codeset uploaded last: B's file as default.pxz, and a settings file.
        QFile::copy(folder.configPath() + QStringLiteral("B.pxz"), defaultPath());
        defaultBefore = bytesOf(defaultPath());
        ASSERT_TRUE(defaultBefore);
        launch();
    }

    // Starts the program with the check's questions answered by `answers` (true: the first
    // button), the rest with yes; whether the program ended during its start.
    bool launch(const QString& commandLine = {}) {
        start(commandLine);
        app->wiringCheck.ask = [this](const QString& text, const QString& yes, const QString&) {
            questions.push_back({text, yes});
            if (answers.empty()) return true;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        try {
            app->Form_Activate();
        } catch (const ProgramEnded&) {
            return true;
        }
        // The settings file as the first start left it; later starts must not change it.
        if (!settingsRead) settingsBefore = bytesOf(settingsPath());
        settingsRead = true;
        return false;
    }

    QString defaultPath() const { return folder.configPath() + QStringLiteral("default.pxz"); }
    QString settingsPath() const { return folder.path() + QStringLiteral("/Pxul3.ini"); }
    QString pendingPath() const { return wiring::pendingCheckPath(folder.path()); }

    // The keys of default.pxz as the test reads the file.
    std::array<short, Codeset::kInputs> defaultKeys() const {
        const codesetfile::ParseResult parsed = codesetfile::parse(*defaultBefore);
        EXPECT_TRUE(parsed.ok());
        return parsed.contents->KeyPos;
    }
    static std::array<short, Codeset::kInputs> checkKeys() {
        std::array<short, Codeset::kInputs> keys{};
        for (int input = 0; input < Codeset::kInputs; ++input)
            keys[std::size_t(input)] = wiring::checkKey(input);
        return keys;
    }

    // Runs the check from the menu's entry; `act` works the window, which then closes.
    void check(const std::function<void(WiringWindow&)>& act) {
        app->wiringCheck.modal.answers.push_back([&act](QWidget& shown) {
            auto* window = dynamic_cast<WiringWindow*>(&shown);
            ASSERT_NE(window, nullptr);
            // The window holds the keyboard focus, where the encoder types.
            QApplication::setActiveWindow(window);
            window->finishButton->setFocus();
            QCoreApplication::processEvents();
            act(*window);
        });
        before = encoder->received().size();
        app->wiringCheck.CheckWiring();
        EXPECT_TRUE(app->wiringCheck.modal.answers.empty());
    }
    Bytes sentSince() const {
        return Bytes(encoder->received().begin() + std::ptrdiff_t(before),
                     encoder->received().end());
    }

    // A switch of the simulated panel, pressed or let go, and the keys typed meanwhile.
    void press(int input, bool down) {
        encoder->pressInput(input, down);
        pump.runFor(20ms);
    }

    static std::set<int> seen(const WiringWindow& window) {
        std::set<int> inputs;
        for (int input = 0; input < Codeset::kInputs; ++input) {
            const bool marked = window.marks().marked[std::size_t(input)];
            EXPECT_EQ(window.terminals[std::size_t(input)]->seen(), marked) << input;
            if (marked) inputs.insert(input);
        }
        return inputs;
    }

    // The files that the check must leave as they were: compared with what the test read.
    void expectFilesUnchanged() const {
        EXPECT_EQ(bytesOf(defaultPath()), defaultBefore);
        EXPECT_EQ(bytesOf(settingsPath()), settingsBefore);
    }

    std::optional<QByteArray> defaultBefore;
    std::optional<QByteArray> settingsBefore;
    bool settingsRead = false;
    std::deque<bool> answers;
    std::vector<Question> questions;
    std::size_t before = 0;
};

TEST(CheckCodeset, GivesEachInputAKeyOfItsOwnThatChangesNoState) {
    std::set<short> keys;
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const short key = wiring::checkKey(input);
        keys.insert(key);
        EXPECT_EQ(wiring::inputOfKey(key), input);
        EXPECT_NE(keys::nativeScanCode(key), 0u) << input;
        EXPECT_EQ(wiring::checkCodeset().KeyPos[std::size_t(input)], key);
    }
    EXPECT_EQ(keys.size(), std::size_t(Codeset::kInputs));
    // No modifier, lock, Windows, menu or Escape key, no F12, nothing of the keypad.
    for (int refused : {44, 57, 58, 60, 62, 64, 30, 127, 128, 129, 110, 123, 108, 99, 91, 100})
        EXPECT_EQ(keys.count(short(refused)), 0u) << refused;
    EXPECT_EQ(wiring::checkCodeset().KeyPos[Codeset::kInputs], 1);  // custom mode
    // The normal layer names its terminal.
    EXPECT_EQ(wiring::checkCodeset().KeyLabel[30], QStringLiteral("1"));  // terminal 1
    EXPECT_EQ(wiring::checkCodeset().KeyLabel[22], QStringLiteral("A"));  // terminal A
    EXPECT_EQ(wiring::terminalLabel(0), QStringLiteral("U1"));
    EXPECT_EQ(wiring::terminalLabel(62), QStringLiteral("1'"));
}

TEST_F(WiringCheckTest, EachInputLightsExactlyItsTerminalThenTheCodesetIsPutBack) {
    ASSERT_TRUE(app->wiringCheck.available());
    check([&](WiringWindow& window) {
        EXPECT_TRUE(QFile::exists(pendingPath()));
        std::set<int> expected;
        for (int input = 0; input < Codeset::kInputs; ++input) {
            SCOPED_TRACE(wiring::terminalLabel(input).toStdString());
            press(input, true);
            expected.insert(input);
            EXPECT_EQ(seen(window), expected);
            EXPECT_TRUE(window.marks().held[std::size_t(input)]);
            EXPECT_EQ(window.count->text(), QStringLiteral("Seen: %1 of 72").arg(expected.size()));
            EXPECT_FALSE(window.notSeen->text()
                             .split(QStringLiteral(": "))
                             .value(1)
                             .split(QStringLiteral(", "))
                             .contains(wiring::terminalLabel(input)));
            press(input, false);
            EXPECT_FALSE(window.marks().held[std::size_t(input)]);
            // A second press changes nothing.
            press(input, true);
            press(input, false);
            EXPECT_EQ(seen(window), expected);
            EXPECT_TRUE(window.status->text().contains(QStringLiteral("seen before")))
                << window.status->text().toStdString();
        }
        EXPECT_EQ(window.notSeen->text(), QStringLiteral("Every input has been seen."));
        EXPECT_TRUE(window.faultList().empty());
        // A key of no input of the check (the PC's own keyboard's Left Ctrl) is named, not counted.
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, keys::nativeScanCode(58),
                       0, 0);
        QApplication::sendEvent(window.finishButton, &ctrl);
        EXPECT_TRUE(
            window.status->text().startsWith(QStringLiteral("L Ctrl is no key of the check")))
            << window.status->text().toStdString();
        EXPECT_EQ(window.seenCount(), 72);
        window.finishButton->click();
    });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].yes, QStringLiteral("Start the Check"));
    // The check codeset in custom mode, then default.pxz byte for byte with the window's mode.
    Bytes expected = framedUpload(checkKeys(), 1);
    const Bytes putBack = framedUpload(defaultKeys(), app->CustomMode);
    expected.insert(expected.end(), putBack.begin(), putBack.end());
    EXPECT_EQ(sentSince(), expected);
    expectFilesUnchanged();
    EXPECT_FALSE(QFile::exists(pendingPath()));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(WiringCheckTest, TwoInputsLitByOnePressAreAFault) {
    check([&](WiringWindow& window) {
        // A wire shared by U1 and terminal 3: both close at once.
        encoder->pressInput(0, true);
        encoder->pressInput(26, true);
        pump.runFor(20ms);
        ASSERT_EQ(window.faultList().size(), 1u);
        EXPECT_EQ(window.faults->text(),
                  QStringLiteral("U1 and 3 light together: a short or a shared wire?"));
        EXPECT_TRUE(window.marks().faulty[0] && window.marks().faulty[26]);
        EXPECT_EQ(window.seenCount(), 2);
        // Held a while, a third input is pressed on its own: no fault.
        pump.runFor(500ms);
        press(2, true);
        EXPECT_EQ(window.faultList().size(), 1u);
        // The report names every input and the fault.
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("report.txt"));
        window.reportFileName = [&](QWidget*, const QString&) { return path; };
        ASSERT_TRUE(window.saveReport());
        const QString report = QString::fromUtf8(*bytesOf(path));
        const QStringList lines = report.split(u'\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("U1        joystick  Up      seen")));
        EXPECT_TRUE(lines.contains(QStringLiteral("3         normal    3       seen")));
        EXPECT_TRUE(lines.contains(QStringLiteral("3'        shifted   F3      not seen")));
        EXPECT_EQ(report.count(QStringLiteral("  seen\n")), 3);
        EXPECT_EQ(report.count(QStringLiteral("  not seen\n")), 69);
        EXPECT_TRUE(
            lines.contains(QStringLiteral("U1 and 3 light together: a short or a shared wire?")));
        // A report that cannot be written (a folder in its place) says so; cancelled: nothing.
        window.reportFileName = [&](QWidget*, const QString&) { return out.path(); };
        EXPECT_FALSE(window.saveReport());
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_TRUE(
            desktop.messages[0].text.startsWith(QStringLiteral("The report was not saved")));
        window.reportFileName = [](QWidget*, const QString&) { return QString(); };
        EXPECT_FALSE(window.saveReport());
        EXPECT_EQ(desktop.messages.size(), 1u);
    });
}

TEST_F(WiringCheckTest, ACheckEndedByAKillIsPutBackAtTheNextStart) {
    struct Killed {};
    app->wiringCheck.modal.answers.push_back([&](QWidget&) { throw Killed(); });
    EXPECT_THROW(app->wiringCheck.CheckWiring(), Killed);
    EXPECT_TRUE(QFile::exists(pendingPath()));
    EXPECT_EQ(encoder->codes()[0], wiring::checkKey(0));
    app.reset();
    encoder.reset();

    questions.clear();
    launch();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].yes, QStringLiteral("Put It Back"));
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("default.pxz")));
    const Bytes putBack = framedUpload(defaultKeys(), app->CustomMode);
    const Bytes& all = encoder->received();
    ASSERT_GE(all.size(), putBack.size());
    EXPECT_EQ(Bytes(all.end() - std::ptrdiff_t(putBack.size()), all.end()), putBack);
    expectFilesUnchanged();
    EXPECT_FALSE(QFile::exists(pendingPath()));

    // Nothing is left to offer at the start after.
    app.reset();
    encoder.reset();
    questions.clear();
    launch();
    EXPECT_TRUE(questions.empty());
}

TEST_F(WiringCheckTest, AnUnfinishedCheckWithTheEncoderSilentAtTheNextStartSaysSoAndWaits) {
    struct Killed {};
    app->wiringCheck.modal.answers.push_back([&](QWidget&) { throw Killed(); });
    EXPECT_THROW(app->wiringCheck.CheckWiring(), Killed);
    app.reset();
    encoder.reset();

    simOptions.faults.noDevice = true;
    questions.clear();
    launch();
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("Connect the Pallix")));
    EXPECT_TRUE(QFile::exists(pendingPath()));
    expectFilesUnchanged();
}

TEST_F(WiringCheckTest, ASilentLogOnUploadAfterAnUnfinishedCheckUploadsAsAlwaysAndAsksNothing) {
    struct Killed {};
    app->wiringCheck.modal.answers.push_back([&](QWidget&) { throw Killed(); });
    EXPECT_THROW(app->wiringCheck.CheckWiring(), Killed);
    ASSERT_TRUE(QFile::exists(pendingPath()));
    app.reset();
    encoder.reset();

    questions.clear();
    EXPECT_TRUE(launch(QStringLiteral("/S /A /P C")));  // the log-on start ends the program
    EXPECT_TRUE(questions.empty());
    QList<short> sent;
    for (std::uint8_t code : encoder->codes()) sent << short(code);
    const codesetfile::ParseResult c =
        codesetfile::parse(*bytesOf(folder.configPath() + QStringLiteral("C.pxz")));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(sent, QList<short>(c.contents->KeyPos.begin(), c.contents->KeyPos.end()));
    // The encoder holds a codeset of the cabinet's again: nothing is left to put back.
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

TEST_F(WiringCheckTest, AFailedPutBackIsReportedAndCanBeTriedAgain) {
    // Start, then Try Again after the first failure, Not Now after the second.
    answers = {true, true, false};
    check([&](WiringWindow& window) {
        press(0, true);
        press(0, false);
        encoder->options().faults.noDevice = true;  // the encoder falls silent
        window.finishButton->click();
    });
    ASSERT_EQ(questions.size(), 3u);
    for (std::size_t k : {1u, 2u}) {
        EXPECT_EQ(questions[k].yes, QStringLiteral("Try Again"));
        EXPECT_TRUE(questions[k].text.contains(QStringLiteral("was not put back")));
    }
    ASSERT_FALSE(desktop.messages.empty());
    EXPECT_TRUE(desktop.messages.back().text.contains(
        QStringLiteral("still holds the wiring check's keys")));
    EXPECT_TRUE(QFile::exists(pendingPath()));
    expectFilesUnchanged();

    // The encoder answers again at the next start, which puts default.pxz back.
    questions.clear();
    app.reset();
    encoder.reset();
    launch();
    ASSERT_EQ(questions.size(), 1u);
    const Bytes putBack = framedUpload(defaultKeys(), app->CustomMode);
    const Bytes& all = encoder->received();
    EXPECT_EQ(Bytes(all.end() - std::ptrdiff_t(putBack.size()), all.end()), putBack);
    EXPECT_FALSE(QFile::exists(pendingPath()));
}

TEST_F(WiringCheckTest, TryAgainPutsTheCodesetBackOnceTheEncoderAnswers) {
    // The encoder is silent for the first put-back; before Try Again is chosen, it answers.
    app->wiringCheck.ask = [this](const QString& text, const QString& yes, const QString&) {
        questions.push_back({text, yes});
        if (yes == QStringLiteral("Try Again")) encoder->options().faults.noDevice = false;
        return true;
    };
    check([&](WiringWindow& window) {
        encoder->options().faults.noDevice = true;
        window.finishButton->click();
    });
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].yes, QStringLiteral("Try Again"));
    // The upload said why it failed, as every upload does.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].text.contains(QStringLiteral("did not accept")))
        << desktop.messages[0].text.toStdString();
    const Bytes putBack = framedUpload(defaultKeys(), app->CustomMode);
    const Bytes all = sentSince();
    ASSERT_GE(all.size(), putBack.size());
    EXPECT_EQ(Bytes(all.end() - std::ptrdiff_t(putBack.size()), all.end()), putBack);
    EXPECT_EQ(encoder->codes()[0], defaultKeys()[0]);
    EXPECT_FALSE(QFile::exists(pendingPath()));
    expectFilesUnchanged();
}

}  // namespace
}  // namespace pallix::test

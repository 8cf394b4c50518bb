#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <map>

#include "UploaderProcess.h"
#include "wiring/CheckCodeset.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

const QString kMain = QStringLiteral("Pallix Uploader 3.0");
const QString kEditor = QStringLiteral("Codeset Editor");
const QString kCheck = QStringLiteral("Check Wiring");
const QString kPanel = QStringLiteral("Simulated control panel");

// The program as a screen reader finds it on the accessibility bus (with-a11y-bus.sh), through
// Debian's pyatspi (atspi-client.py).
class Bus {
public:
    explicit Bus(qint64 pid) : pid_(QString::number(pid)) {}

    // Every control of every window of the program.
    QJsonArray controls() const {
        const QByteArray json = client({QStringLiteral("tree"), pid_});
        return QJsonDocument::fromJson(json).array();
    }
    // The control named `name` in `window`; empty when there is none.
    QJsonObject control(const QString& window, const QString& name) const {
        for (const QJsonValue value : controls()) {
            const QJsonObject control = value.toObject();
            if (control[u"window"] == window && control[u"name"] == name) return control;
        }
        return {};
    }
    // The bus's "press" action of that control.
    void press(const QString& window, const QString& name) const {
        client({QStringLiteral("press"), pid_, window, name});
    }

private:
    QByteArray client(const QStringList& arguments) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(PALLIX_ATSPI_CLIENT)} + arguments);
        process.waitForFinished(60000);
        EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
        return process.readAllStandardOutput();
    }

    QString pid_;
};

bool hasState(const QJsonObject& control, const char* state) {
    return control[u"states"].toArray().contains(QString::fromLatin1(state));
}

// A control's name, role and state as a row of the tables below.
struct Control {
    QString name;
    QString role;
    bool checked;
    bool usable;  // sensitive: a click would act
};

std::string shown(const QJsonObject& control) {
    return QJsonDocument(control).toJson(QJsonDocument::Compact).toStdString();
}

void expectControls(const Bus& bus, const QString& window, const std::vector<Control>& table) {
    const QJsonArray all = bus.controls();
    for (const Control& row : table) {
        SCOPED_TRACE(row.name.toStdString());
        // The one of that role, where a name is on more than one control.
        QJsonObject found;
        for (const QJsonValue value : all) {
            if (value[u"window"] != window || value[u"name"] != row.name) continue;
            if (found.isEmpty() || value[u"role"] == row.role) found = value.toObject();
        }
        ASSERT_FALSE(found.isEmpty()) << "no control named " << row.name.toStdString();
        EXPECT_EQ(found[u"role"].toString(), row.role) << shown(found);
        EXPECT_EQ(hasState(found, "checked"), row.checked) << shown(found);
        EXPECT_EQ(hasState(found, "sensitive"), row.usable) << shown(found);
        EXPECT_TRUE(hasState(found, "showing")) << shown(found);
        // What can be pressed has the bus's press action (Qt's own check buttons: toggle).
        if (row.role != u"status bar" && row.role != u"progress bar" && row.role != u"text") {
            const QJsonArray actions = found[u"actions"].toArray();
            EXPECT_TRUE(actions.contains(QStringLiteral("Press")) ||
                        actions.contains(QStringLiteral("Toggle")))
                << shown(found);
        }
    }
}

// Whether the control named `name` in `window` shows `state` (or its absence).
bool shows(const Bus& bus, const QString& window, const QString& name, const char* state,
           bool present = true) {
    const QJsonObject control = bus.control(window, name);
    return !control.isEmpty() && hasState(control, state) == present;
}

// The codesets' names, the letter buttons' tool-tips: the first line of their files.
QString codesetName(const QString& file) {
    return QString::fromLatin1(contents(file).split('\n').value(0).trimmed()).remove(u'"');
}

// Through the bus, as a screen reader user works: the window's controls are named, with their
// roles and states; pressing B and Upload, then A and Upload, programs the encoder with B and
// then A; the editor's controls are named too.
TEST(Accessibility, TheWindowsSpeakAndTheirControlsWorkThroughTheBus) {
    UploaderProcess uploader;
    uploader.environment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                                  QStringLiteral("1"));
    // As on a desktop, the program finds the accessibility bus through the session bus.
    uploader.environment().remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    const qsizetype startUp = uploader.log().size();
    const Bus bus(uploader.processId());
    ASSERT_TRUE(
        waitFor([&] { return !bus.control(kMain, QStringLiteral("Upload")).isEmpty(); }, 30s));

    // At start, connected, no codeset chosen yet: custom mode, and nothing to edit or upload.
    std::vector<Control> start;
    for (char16_t letter = u'A'; letter <= u'O'; ++letter)
        start.push_back({QString(QChar(letter)), "radio button", false, true});
    start.insert(start.end(), {
                                  {"Edit", "push button", false, false},
                                  {"Upload", "push button", false, false},
                                  {"Launch", "push button", false, false},
                                  {"Exit", "push button", false, true},
                                  {"www.pallix.example", "link", false, true},
                                  {"PX Mode", "radio button", false, true},
                                  {"Custom Mode", "radio button", true, true},
                                  {"Stealth", "check box", false, false},
                                  {"V-EEPROM", "check box", false, true},
                                  {"Default Set", "check box", false, false},
                                  {"Pallix Ready", "status bar", false, true},
                                  {"Upload progress", "progress bar", false, true},
                                  {"Input test", "text", false, true},
                              });
    expectControls(bus, kMain, start);
    // The simulated control panel's inputs by terminal and key, and its shift switch.
    expectControls(bus, QStringLiteral("Simulated control panel"),
                   {{"U1: Up", "push button", false, true},
                    {"1: LCt", "push button", false, true},
                    {"Shift (SH)", "check box", false, true}});
    // Tool-tips are descriptions: a letter's is its codeset's name.
    EXPECT_EQ(bus.control(kMain, QStringLiteral("B"))[u"description"].toString(),
              codesetName(uploader.configPath() + "B.pxz"));
    // The reply field holds the focus: it takes every key.
    EXPECT_TRUE(shows(bus, kMain, QStringLiteral("Input test"), "focused"));

    // Upload under its cover does what a click there does: nothing (the log below holds no
    // upload before B's).
    bus.press(kMain, QStringLiteral("Upload"));

    // B, then Upload; A, then Upload. The window showed no letter at start, and A is chosen
    // after B: each press chose its codeset.
    const auto uploads = [&](int count) {
        return uploader.waitForLog(
            [&](const QStringList& log) {
                const QStringList done = withoutRepeatedPasses(log.mid(startUp));
                return done.size() >= count * (2 + 2 * 73 + 4) &&
                       done.last() == QStringLiteral("tx ok");
            },
            120s);
    };
    int count = 0;
    for (const QString& letter : {QStringLiteral("B"), QStringLiteral("A")}) {
        SCOPED_TRACE(letter.toStdString());
        bus.press(kMain, letter);
        ASSERT_TRUE(waitFor([&] { return shows(bus, kMain, letter, "checked"); }, 30s));
        ASSERT_TRUE(
            waitFor([&] { return shows(bus, kMain, QStringLiteral("Upload"), "sensitive"); }, 30s));
        bus.press(kMain, QStringLiteral("Upload"));
        ASSERT_TRUE(uploads(++count)) << uploader.log().join('\n').toStdString();
    }
    EXPECT_EQ(withoutRepeatedPasses(uploader.log().mid(startUp)),
              uploadFromWindow(uploader.configPath() + "B.pxz") +
                  uploadFromWindow(uploader.configPath() + "A.pxz"));
    expectControls(bus, kMain,
                   {{"A", "radio button", true, true},
                    {"B", "radio button", false, true},
                    {"Edit", "push button", false, true},
                    {"Upload", "push button", false, true},
                    {"Default Set", "check box", false, true},
                    {"Pallix Ready", "status bar", false, true}});

    // The default set: lit, and telling its codeset.
    bus.press(kMain, QStringLiteral("Default Set"));
    ASSERT_TRUE(
        waitFor([&] { return shows(bus, kMain, QStringLiteral("Default Set"), "checked"); }, 30s));
    EXPECT_EQ(bus.control(kMain, QStringLiteral("Default Set"))[u"description"].toString(),
              QStringLiteral("Codeset A is uploaded every time you log on."));

    // The editor of A: its buttons, its name field, each input by its terminal and key, and the
    // keys of the on-screen keyboard by their captions.
    bus.press(kMain, QStringLiteral("Edit"));
    ASSERT_TRUE(
        waitFor([&] { return !bus.control(kEditor, QStringLiteral("Save")).isEmpty(); }, 30s));
    const QString name =
        QStringLiteral("Codeset name: ") + codesetName(uploader.configPath() + "A.pxz");
    expectControls(bus, kEditor,
                   {{"Save", "push button", false, true},
                    {"Cancel", "push button", false, true},
                    {name, "push button", false, true},
                    {"U1: Up", "push button", false, true},
                    {"1 (normal): LCt", "push button", false, true},
                    {"A", "push button", false, true},
                    {"F12", "push button", false, true},
                    {"Space", "push button", false, true}});
    // An input pressed is chosen for an assignment; Cancel closes the editor.
    bus.press(kEditor, QStringLiteral("U1: Up"));
    EXPECT_TRUE(
        waitFor([&] { return shows(bus, kEditor, QStringLiteral("U1: Up"), "checked"); }, 30s));
    bus.press(kEditor, QStringLiteral("Cancel"));
    EXPECT_TRUE(
        waitFor([&] { return bus.control(kEditor, QStringLiteral("Save")).isEmpty(); }, 30s));
    // Nothing more went to the encoder.
    EXPECT_EQ(withoutRepeatedPasses(uploader.log().mid(startUp)).size(), 2 * (2 + 2 * 73 + 4));
}

// What the device's log holds of an upload from the window of these keys in custom mode.
QStringList uploadOf(const QList<int>& keys) {
    QStringList log{"rx FF", "tx pxl"};
    for (int key : keys) log << rx(key) << QStringLiteral("tx 1");
    return log << QStringList{"rx 01", "tx ok", "rx FF", "tx pxl", "rx FE", "tx ok"};
}

// The wiring check through the bus: opened from the face's menu, three switches pressed on the
// simulated panel read as checked and no other, and Finish puts default.pxz back, which stays
// as it was on disk, as does the settings file.
TEST(Accessibility, TheWiringCheckShowsTheSwitchesPressedAsChecked) {
    UploaderProcess uploader;
    uploader.environment().insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                                  QStringLiteral("1"));
    uploader.environment().remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    const QString defaultFile = uploader.configPath() + QStringLiteral("default.pxz");
    ASSERT_TRUE(QFile::copy(uploader.configPath() + QStringLiteral("B.pxz"), defaultFile));
    const QByteArray defaultBefore = contents(defaultFile);
    ASSERT_FALSE(defaultBefore.isEmpty());
    uploader.start();
    ASSERT_TRUE(uploader.waitForLogEnding({"rx FE", "tx ok"}, 60s)) << uploader.log().join('\n');
    const qsizetype startUp = uploader.log().size();
    const QString settingsFile = uploader.folder() + QStringLiteral("/Pxul3.ini");
    const Bus bus(uploader.processId());
    ASSERT_TRUE(
        waitFor([&] { return !bus.control(kMain, QStringLiteral("Upload")).isEmpty(); }, 30s));
    const QByteArray settingsBefore = contents(settingsFile);

    // The face's menu, by a right click, and its entry "Check Wiring…" by the keyboard, as a
    // screen reader's user works a menu (the bus lists no context menu among the windows): the
    // first entry that can be chosen with no codeset chosen is "Panel Roles…", the next one
    // "Check Wiring…"; then the question, through the bus.
    uploader.click(20, 20, 3);
    QThread::msleep(500);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"),
         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString start = QStringLiteral("Start the Check");
    ASSERT_TRUE(waitFor([&] { return !bus.control(kCheck, start).isEmpty(); }, 30s));
    bus.press(kCheck, start);

    QList<int> checkKeys;
    for (int input = 0; input < 72; ++input) checkKeys << wiring::checkKey(input);
    const QStringList checkUpload = uploadOf(checkKeys);
    ASSERT_TRUE(uploader.waitForLog(
        [&](const QStringList& log) {
            return withoutRepeatedPasses(log.mid(startUp)) == checkUpload;
        },
        120s))
        << uploader.log().mid(startUp).join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return !bus.control(kCheck, QStringLiteral("U1")).isEmpty(); }, 30s));

    // Three switches of the panel, each showing the check's key.
    const std::map<QString, QString> pressed{{QStringLiteral("U1: Up"), QStringLiteral("U1")},
                                             {QStringLiteral("1: 1"), QStringLiteral("1")},
                                             {QStringLiteral("A: A"), QStringLiteral("A")}};
    for (const auto& [control, terminal] : pressed) {
        SCOPED_TRACE(control.toStdString());
        ASSERT_TRUE(waitFor([&] { return !bus.control(kPanel, control).isEmpty(); }, 30s));
        bus.press(kPanel, control);
        EXPECT_TRUE(waitFor([&] { return shows(bus, kCheck, terminal, "checked"); }, 30s));
    }
    QStringList checked;
    int terminals = 0;
    for (const QJsonValue value : bus.controls()) {
        if (value[u"window"] != kCheck || value[u"role"] != QStringLiteral("check box")) continue;
        ++terminals;
        if (hasState(value.toObject(), "checked")) checked << value[u"name"].toString();
    }
    EXPECT_EQ(terminals, 72);
    checked.sort();
    EXPECT_EQ(checked, (QStringList{"1", "A", "U1"}));
    EXPECT_EQ(bus.control(kCheck, QStringLiteral("Inputs seen"))[u"name"].toString(),
              QStringLiteral("Inputs seen"));

    // Finish puts the codeset uploaded last back, byte for byte.
    bus.press(kCheck, QStringLiteral("Finish"));
    const QStringList expected = checkUpload + uploadFromWindow(defaultFile);
    EXPECT_TRUE(uploader.waitForLog(
        [&](const QStringList& log) { return withoutRepeatedPasses(log.mid(startUp)) == expected; },
        120s))
        << uploader.log().mid(startUp).join('\n').toStdString();
    EXPECT_EQ(contents(defaultFile), defaultBefore);
    EXPECT_EQ(contents(settingsFile), settingsBefore);
    // The mark of a check in progress goes once the program has taken the put-back's release,
    // which may come a little after the device's log shows the last byte.
    EXPECT_TRUE(
        waitFor([&] { return !QFile::exists(wiring::pendingCheckPath(uploader.folder())); }, 30s));
}

}  // namespace
}  // namespace pallix::test

// The keyboard line through the port helper's test build, whose line device is a recording
// stand-in: an encoder that answers what the helper writes to the ports by typing into it.
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QFileInfo>

#include "HelperApp.h"
#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "link/LineReply.h"
#include "platform/QtEventPump.h"

namespace pallix::test {
namespace {

// The whole program on the helper, on the real clock: the helper answers in real time.
class HelperLineTest : public HelperApp<QtEventPump> {
protected:
    // Starts the program with PALLIX_LINE set to `line` for the helper, and runs start-up.
    void start(const QByteArray& line = {}) {
        const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
        const ScopedEnv lineVariable("PALLIX_LINE", line);
        startApp(ServicePortAccess::Bounds{}, [this] {
            // Every key event that reaches the program, on its way to the reply.
            if (KeyLine* keyLine = ports->keyLine()) {
                auto decode = keyLine->onKey;
                keyLine->onKey = [this, decode](const KeyLine::Key& key) {
                    received.push_back(key);
                    decode(key);
                };
            }
        });
    }

    // The record as the device saw it: "[" where the helper took the line, "]" where it let it
    // go, and the message bytes in between: "identify" (attempts one after the other count
    // once), "release", or "N bytes" for a run of upload bytes.
    QString exchanges() const {
        QStringList out;
        bool parameter = false;
        int uploadBytes = 0;
        const auto endUpload = [&] {
            if (uploadBytes) out << QStringLiteral("%1 bytes").arg(uploadBytes);
            uploadBytes = 0;
        };
        for (const QString& line : record.all()) {
            if (line.startsWith(u"grab")) {
                endUpload();
                out << QString::fromLatin1(line == u"grab 1" ? "[" : "]");
                continue;
            }
            if (!line.startsWith(u"out 96 ")) continue;
            const int value = line.mid(7).toInt();
            if (!std::exchange(parameter, !parameter && value == 0xF3)) continue;
            if (value == 0xFF || value == 0xFE) {
                endUpload();
                const QString word = QString::fromLatin1(value == 0xFF ? "identify" : "release");
                if (out.isEmpty() || out.back() != word || word != u"identify") out << word;
            } else {
                ++uploadBytes;
            }
        }
        endUpload();
        return out.join(u' ');
    }

    // The characters of the key downs that reached the program.
    QString receivedText() const {
        QString text;
        for (const KeyLine::Key& key : received)
            if (key.press != KeyLine::Press::Up)
                text += QChar::fromLatin1(replyCharacter(key.code).value_or('?'));
        return text;
    }

    RecordFolder record;
    std::vector<KeyLine::Key> received;
};

// Each handshake, upload pass and release holds the line, and lets it go after its reply; a key
// typed outside an exchange (the stand-in types one after every release of the line) is never
// passed on.
TEST_F(HelperLineTest, EachExchangeHoldsTheLineAndNothingElseIsPassedOn) {
    start("noise");
    ASSERT_TRUE(app->connection.repliesFromLine());
    EXPECT_EQ(messages(), QStringList{});
    EXPECT_EQ(app->window.Label1->text(), "Pallix Ready");
    EXPECT_EQ(exchanges(), "[ identify ] [ release ]");
    EXPECT_EQ(receivedText(), "pxlok");

    received.clear();
    QFile(record.path()).resize(0);
    desktop.click(app->window.imgPS[0]);
    ASSERT_EQ(app->window.lbl_CSelect->text(), "A");
    app->upload.Image1_Click();
    EXPECT_EQ(exchanges(), "[ identify ] [ 73 bytes ] [ identify ] [ release ]");
    EXPECT_EQ(receivedText(), "pxl" + QString(72, u'1') + "ok" + "pxl" + "ok");
    EXPECT_EQ(app->window.Label1->text(), "Pallix Ready");
    EXPECT_TRUE(QFileInfo::exists(folder.configPath() + "default.pxz"));
    EXPECT_EQ(messages(), QStringList{});
    // The replies never went through the window.
    EXPECT_EQ(app->window.Text1->text(), "");
}

// A key of the line that is down when an exchange would begin (a player holding the joystick) is
// waited for, so that the desktop sees its release; one that stays down refuses the exchange:
// nothing is sent, and the user is told why and what to do.
TEST_F(HelperLineTest, AKeyDownWhenAnExchangeBeginsIsWaitedForABoundedTime) {
    struct Case {
        QByteArray line;
        QString exchanges;
        QString received;
        QString status;
        QStringList messages;
    };
    const std::vector<Case> cases{
        {"held=200", "[ identify ] [ release ]", "pxlok", "Pallix Ready", {}},
        {"held=4000",
         "",
         "",
         "Connection Failed",
         {"The uploader could not take the keyboard line for its exchange with the encoder: a "
          "key is held down on the keyboard or the panel.\n\nLet go of every key, button and "
          "joystick, then try again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile(record.path()).resize(0);
        received.clear();
        desktop.messages.clear();
        start(c.line);
        EXPECT_EQ(app->window.Label1->text(), c.status);
        EXPECT_EQ(exchanges(), c.exchanges);
        // The held key's own events came outside any exchange.
        EXPECT_EQ(receivedText(), c.received);
        EXPECT_EQ(messages(), c.messages);
        TearDown();
    }
}

// Without the line's device, or without the right to open it, the replies are read from the
// window, which is said once at start, with the reason and what to do.
TEST_F(HelperLineTest, WithoutTheLineTheWindowReadsTheRepliesAndTheUserIsToldOnce) {
    struct Case {
        QByteArray line;
        QString reason;
        QString remedy;
    };
    const std::vector<Case> cases{
        {"missing",
         "this system has no input device on the keyboard controller's first port "
         "(isa0060/serio0/input0)",
         "plug the encoder, with the keyboard behind it, into that port before the PC starts"},
        {"refused",
         "its port helper was refused the line's input device /dev/input/event0 (Permission "
         "denied)",
         QStringLiteral("sudo setcap cap_dac_read_search,cap_sys_rawio+ep '%1'\n")
             .arg(QFileInfo(kHelper).canonicalFilePath())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile(record.path()).resize(0);
        desktop.messages.clear();
        start(c.line);
        EXPECT_FALSE(app->connection.repliesFromLine());
        ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
        const QString message = messages().front();
        EXPECT_TRUE(
            message.startsWith("The uploader cannot read the encoder's replies from the "
                               "keyboard line: " +
                               c.reason + "."))
            << message.toStdString();
        EXPECT_TRUE(message.contains("keep the uploader's window in front, holding the focus"))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.remedy)) << message.toStdString();
        // Nobody types into the window here: the handshake fails as with no device.
        EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
        EXPECT_FALSE(record.all().join(u' ').contains(u"grab"));
        TearDown();
    }
}

}  // namespace
}  // namespace pallix::test

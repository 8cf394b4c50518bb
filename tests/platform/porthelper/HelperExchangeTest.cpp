// The rules of the keyboard line as the port helper keeps them itself, whatever its caller sends:
// its test build, driven request by request, with the recording stand-in's encoder typing on the
// line and noting what a desktop reading the same device gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <map>

#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "link/LineReply.h"

namespace pallix::test {
namespace {

const QString kHelper = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);

// A key event as a test reads it: the reply character (or the key code) and v (down) or ^ (up).
QString keyText(unsigned code, unsigned value) {
    const std::optional<char> character = replyCharacter(static_cast<std::uint16_t>(code));
    const QString key = character ? QString(QChar::fromLatin1(*character)) : QString::number(code);
    return key + (value == 0 ? u'^' : u'v');
}

// What came of a run: the caller's answers ("b:0", the operation and the answer's byte) and the
// key events passed to it, in the order it got them; the key events that the desktop got; and
// the device's side: "[" and "]" where the helper took and let go of the line, ">N" for each
// byte written to the data port.
struct Seen {
    QString caller;
    QString desktop;
    QString device;
};

// Runs the helper with PALLIX_LINE set to `line` through `steps`, separated by blanks:
//   b, e      the start and the end of an exchange
//   w:N       a write of N to the data port
//   r         a read of the status port
//   x         a request that the helper refuses, which ends it
//   keys:N    waits until the caller has got N key events in all
//   sleep:MS  waits MS ms
// The input closes after the last step.
Seen run(const QByteArray& line, const QString& steps) {
    RecordFolder record;
    const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
    const ScopedEnv lineVariable("PALLIX_LINE", line);
    QProcess helper;
    helper.start(kHelper);
    EXPECT_TRUE(helper.waitForStarted(30000));
    QByteArray out;
    QStringList caller;
    int keys = 0;
    // Takes the helper's messages until `done` holds, at most 10 s.
    const auto readUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            out += helper.readAllStandardOutput();
            while (!out.isEmpty() && out.at(0) == 'K' && out.size() >= 4) {
                caller << keyText(std::uint8_t(out.at(1)) | std::uint8_t(out.at(2)) << 8,
                                  std::uint8_t(out.at(3)));
                ++keys;
                out.remove(0, 4);
            }
            if (done() || waited.hasExpired(10000) || helper.state() != QProcess::Running) return;
            helper.waitForReadyRead(100);
        }
    };
    readUntil([&] { return out.size() >= 3; });
    EXPECT_EQ(out.left(3), QByteArray("+\x04L", 3));
    out.remove(0, 3);
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        const QString name = step.section(u':', 0, 0);
        const int number = step.section(u':', 1, 1).toInt();
        if (name == u"keys") {
            readUntil([&] { return keys >= number; });
            continue;
        }
        if (name == u"sleep") {
            QThread::msleep(static_cast<unsigned long>(number));
            continue;
        }
        const std::map<QString, QByteArray> requests{
            {"b", QByteArray("b\0\0\0", 4)},   {"e", QByteArray("e\0\0\0", 4)},
            {"r", QByteArray("r\x64\0\0", 4)}, {"w", QByteArray("w\x60\0", 3) + char(number)},
            {"x", QByteArray("x\0\0\0", 4)},
        };
        helper.write(requests.at(name));
        helper.waitForBytesWritten(10000);
        if (name == u"x") break;
        readUntil([&] { return out.size() >= 2 && out.at(0) == 'k'; });
        if (out.size() < 2 || out.at(0) != 'k') {
            ADD_FAILURE() << "no answer to " << step.toStdString();
            break;
        }
        caller << name + u':' + QString::number(std::uint8_t(out.at(1)));
        out.remove(0, 2);
    }
    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(30000));
    readUntil([] { return true; });
    EXPECT_EQ(out, QByteArray()) << "left unread";
    Seen seen;
    seen.caller = caller.join(u' ');
    QStringList desktop;
    QStringList device;
    for (const QString& entry : record.all()) {
        const QStringList words = entry.split(u' ');
        if (words.at(0) == u"desktop")
            desktop << keyText(words.at(1).toUInt(), words.at(2).toUInt());
        else if (words.at(0) == u"grab")
            device << QString::fromLatin1(words.at(1) == u"1" ? "[" : "]");
        else if (words.at(0) == u"out")
            device << u'>' + words.at(2);
    }
    seen.desktop = desktop.join(u' ');
    seen.device = device.join(u' ');
    return seen;
}

// The answers' bytes: 0 held (or written); 1 a key held down; 2 the line taken by another
// program; 4 ended after the idle bound; 6 no exchange runs. The encoder answers the prefix 0xF3
// with nothing, and the message byte after it with "1" ("pxl" to 0xFF), or with ten keys of its
// replies where it floods.
TEST(HelperExchangeTest, KeysReachTheCallerOnlyUnderTheGrabAsRepliesAndBriefly) {
    struct Case {
        const char* name;
        QByteArray line;
        QString steps;
        Seen seen;
    };
    const std::vector<Case> cases{
        {"a reply under the grab",
         "",
         "b w:243 w:255 keys:6 e",
         {"b:0 w:0 w:0 pv p^ xv x^ lv l^ e:0", "", "[ >243 >255 ]"}},
        {"a key held at the start: refused, nothing written, nothing passed on",
         "held=4000",
         "b w:243 w:255 e",
         {"b:1 w:6 w:6 e:0", "103v", ""}},
        {"another program holds the keyboard: refused",
         "taken",
         "b w:243 e",
         {"b:2 w:6 e:0", "", ""}},
        {"silence after the start: the grab ends within the idle bound, later keys reach the "
         "desktop",
         "console",
         "b sleep:3600 r w:243 e",
         {"b:0 r:0 w:4 e:4", "qv q^ kv k^", "[ ]"}},
        {"ten presses after one byte: only the cap reaches the caller, none the desktop",
         "flood",
         "b w:243 w:5 keys:6 e",
         {"b:0 w:0 w:0 ov o^ kv k^ ov o^ e:0", "", "[ >243 >5 ]"}},
        {"at the console right after a byte: a key of the replies reaches the caller as one, "
         "no other key",
         "console",
         "b w:243 w:5 r e",
         {"b:0 w:0 w:0 1v 1^ r:0 kv k^ e:0", "", "[ >243 >5 ]"}},
        {"a press after the prefix byte alone reaches nobody",
         "console",
         "b w:243 r e",
         {"b:0 w:0 r:0 e:0", "", "[ >243 ]"}},
        {"a press long after the last byte reaches nobody",
         "console",
         "b w:243 w:5 sleep:1700 r e",
         {"b:0 w:0 w:0 1v 1^ r:0 e:0", "", "[ >243 >5 ]"}},
        {"a second start in the middle of a reply",
         "hold=400",
         "b w:243 w:5 keys:1 b e",
         {"b:0 w:0 w:0 1v b:0 e:0", "", "[ >243 >5 ]"}},
        {"a refused request in the middle of a reply",
         "hold=400",
         "b w:243 w:5 keys:1 x",
         {"b:0 w:0 w:0 1v", "", "[ >243 >5 ]"}},
        {"the end of the input in the middle of a reply",
         "hold=400",
         "b w:243 w:5 keys:1",
         {"b:0 w:0 w:0 1v", "", "[ >243 >5 ]"}},
        {"a write outside an exchange is refused",
         "silent",
         "w:243 b w:243 e w:243",
         {"w:6 b:0 w:0 e:0 w:6", "", "[ >243 ]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = run(c.line, c.steps);
        EXPECT_EQ(seen.caller, c.seen.caller);
        EXPECT_EQ(seen.desktop, c.seen.desktop);
        EXPECT_EQ(seen.device, c.seen.device);
    }
}

// A caller that goes on writing bytes, which keeps its exchange from the bound without a byte
// written, and reads none of its answers cannot keep the line: once the pipe to it is full, the
// helper lets the line go and ends.
TEST(HelperExchangeTest, ACallerThatReadsNoAnswerDoesNotKeepTheLine) {
    RecordFolder record;
    const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
    const ScopedEnv silent("PALLIX_LINE", "silent");
    const QByteArray path = kHelper.toLocal8Bit();
    int in[2];
    int out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(path.constData(), path.constData(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // One request at a time, each once the helper has taken the last one from the pipe.
    const auto send = [&](char operation) {
        const char request[] = {operation, operation == 'w' ? '\x60' : '\0', '\0', '\0'};
        if (write(in[1], request, sizeof request) != sizeof request) return false;
        QElapsedTimer taken;
        taken.start();
        for (int waiting = 1; waiting > 0;) {
            if (ioctl(in[1], FIONREAD, &waiting) != 0 || taken.hasExpired(1000)) return false;
            if (waiting > 0) QThread::usleep(20);
        }
        return true;
    };
    int sent = 0;
    for (bool taken = send('b'); taken && sent < 100000; ++sent) taken = send('w');
    EXPECT_LT(sent, 100000) << "the helper took every request";
    int status = -1;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (waited.hasExpired(30000)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the helper did not end";
            break;
        }
        QThread::msleep(50);
    }
    close(in[1]);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(record.all().filter(QStringLiteral("grab")),
              (QStringList{QStringLiteral("grab 1"), QStringLiteral("grab 0")}));
}

}  // namespace
}  // namespace pallix::test

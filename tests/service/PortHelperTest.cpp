// The port helper as a process (its test build, which records instead of reaching the ports), and
// the whole program on it where another connection holds the encoder.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "AppFixture.h"
#include "HelperApp.h"
#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "platform/RegularFile.h"

namespace pallix::test {
namespace {

const QString kHelper = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the helper with `input` on its standard input (closed afterwards), or with the file
// `inputFile` as its standard input.
Finished runHelper(const QByteArray& input, const QString& inputFile = {}) {
    QProcess helper;
    if (!inputFile.isEmpty()) helper.setStandardInputFile(inputFile);
    helper.start(kHelper);
    EXPECT_TRUE(helper.waitForStarted(30000));
    if (inputFile.isEmpty()) {
        helper.write(input);
        helper.closeWriteChannel();
    }
    EXPECT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    return {helper.exitCode(), helper.readAllStandardOutput(), helper.readAllStandardError()};
}

// The greeting of a helper that holds the ports and the line.
const QByteArray kReady("+\x04L", 3);

TEST(PortHelperProcessTest, EndsCleanlyWhenItsInputCloses) {
    const Finished run = runHelper({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kReady);
    EXPECT_EQ(run.err, "");
}

TEST(PortHelperProcessTest, RefusesARequestWithItsReasonOnStandardError) {
    const Finished run = runHelper(QByteArray("w\x61\x00\x01", 4));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kReady);
    EXPECT_TRUE(run.err.contains("refused a write to port 0x61")) << run.err.toStdString();
}

// systemd hands the service a connection; anything else (here a terminal) is refused.
TEST(PortHelperProcessTest, RefusesATerminalAsItsInput) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const Finished run = runHelper({}, QString::fromLocal8Bit(ptsname(master)));
    close(master);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(
        run.err.contains("its standard input is not a connection: systemd starts it for "
                         "each connection to /run/pallix-port.socket"))
        << run.err.toStdString();
}

// The helper's message when access is refused as `fault` says: given on its output for the
// uploader to show, and noted in one line on standard error (the journal), after which the helper
// ends with 1. Empty when there is none.
QString refusalMessage(const char* fault) {
    const ScopedEnv refusal("PALLIX_PORT_FAULT", fault);
    const Finished run = runHelper(QByteArray("r\x64\x00\x00", 4));
    EXPECT_EQ(run.exitCode, 1);
    if (!run.out.startsWith('!')) {
        ADD_FAILURE() << "no refusal on the helper's output: " << run.out.toStdString();
        return {};
    }
    EXPECT_TRUE(run.err.startsWith("pallix-port: refused process ")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    return QString::fromUtf8(run.out.mid(1));
}

// Without port access it says why and what to do, and ends: the right is its unit's to give.
TEST(PortHelperProcessTest, WithoutAccessItNamesTheReasonAndItsUnit) {
    const QString message = refusalMessage("refuse");
    EXPECT_TRUE(message.contains(QStringLiteral("(Operation not permitted)"))) << message;
    EXPECT_TRUE(message.contains(QStringLiteral("systemctl cat pallix-port@.service"))) << message;
    EXPECT_FALSE(message.contains(QStringLiteral("setcap"))) << message;
}

// Where the system gives no program the ports (a virtual machine, a container), a right cannot
// help: the message says so instead of offering setcap.
TEST(PortHelperProcessTest, WhereTheSystemHasNoPortAccessItDoesNotOfferTheRight) {
    const QString message = refusalMessage("unsupported");
    EXPECT_TRUE(message.contains(QStringLiteral("(Function not implemented)"))) << message;
    EXPECT_TRUE(message.contains(QStringLiteral("Run the uploader on the PC"))) << message;
    EXPECT_FALSE(message.contains(QStringLiteral("setcap"))) << message;
}

// Under the kernel's lockdown the ports are refused as for a missing right (EPERM); the message
// names the lockdown, and offers no right, which could not help.
TEST(PortHelperProcessTest, UnderTheKernelsLockdownItSaysSoAndOffersNoRight) {
    QTemporaryDir dir;
    const QString lockdown = dir.filePath(QStringLiteral("lockdown"));
    QFile file(lockdown);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("none [integrity] confidentiality\n");
    file.close();
    const ScopedEnv kernelFile("PALLIX_PORT_LOCKDOWN", QFile::encodeName(lockdown));
    const QString message = refusalMessage("refuse");
    EXPECT_TRUE(message.contains(QStringLiteral("the kernel's lockdown (mode integrity) forbids")))
        << message;
    EXPECT_TRUE(message.contains(QStringLiteral("no right can change it"))) << message;
    EXPECT_FALSE(message.contains(QStringLiteral("sudo"))) << message;
}

// It takes exactly the two ports it serves, and none between them.
TEST(PortHelperProcessTest, TakesExactlyTheDataAndTheStatusPort) {
    QTemporaryDir dir;
    const QString grants = dir.filePath(QStringLiteral("grants"));
    const ScopedEnv recordTo("PALLIX_PORT_GRANTS", QFile::encodeName(grants));
    EXPECT_EQ(runHelper({}).out, kReady);
    QFile file(grants);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "96 1\n100 1\n");
}

// A request that the pipe delivers in two reads is served as one.
TEST(PortHelperProcessTest, ServesARequestSplitAcrossReads) {
    QProcess helper;
    helper.start(kHelper);
    ASSERT_TRUE(helper.waitForStarted(30000));
    for (const QByteArray& piece : {QByteArray("b\x00", 2), QByteArray("\x00\x00", 2)}) {
        helper.write(piece);
        ASSERT_TRUE(helper.waitForBytesWritten(30000));
        // The helper reads the first piece on its own before the second is written.
        QThread::msleep(100);
    }
    while (helper.bytesAvailable() < kReady.size() + 2 && helper.waitForReadyRead(30000)) {
    }
    EXPECT_EQ(helper.readAllStandardOutput(), kReady + QByteArray("k\x00", 2));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
}

// A helper that serves, started with a machine lock of the test's own; ends when it goes.
class ServingHelper {
public:
    ServingHelper() {
        helper_.start(kHelper);
        EXPECT_TRUE(helper_.waitForStarted(30000));
        while (helper_.bytesAvailable() < kReady.size() && helper_.waitForReadyRead(30000)) {
        }
        EXPECT_EQ(helper_.readAllStandardOutput(), kReady);
    }
    ~ServingHelper() {
        helper_.closeWriteChannel();
        helper_.waitForFinished(30000);
    }
    qint64 pid() const { return helper_.processId(); }

private:
    QProcess helper_;
};

// The lock's name for the tests of this process, apart from every other process's helpers.
QByteArray testLock() {
    return "pallix-port-test-" + QByteArray::number(QCoreApplication::applicationPid());
}

// While one helper serves, a second is refused, naming the user of the first and its process,
// and the first is not disturbed; once it has ended, the next one is served again. So with the
// machine's lock file, and with the name where there is none.
TEST(PortHelperProcessTest, ASecondHelperIsRefusedWhileOneServes) {
    QTemporaryDir dir;
    const QString lockFile = dir.filePath(QStringLiteral("pallix-port.lock"));
    QFile made(lockFile);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    const ScopedEnv lock("PALLIX_PORT_LOCK", testLock());
    for (const QString& file : {lockFile, QString()}) {
        SCOPED_TRACE(file.toStdString());
        const ScopedEnv byFile("PALLIX_PORT_LOCK_FILE", QFile::encodeName(file));
        qint64 first = 0;
        {
            const ServingHelper serving;
            first = serving.pid();
            const Finished second = runHelper(QByteArray("w\x60\x00\x07", 4));
            EXPECT_EQ(second.exitCode, 1);
            ASSERT_TRUE(second.out.startsWith('!')) << second.out.toStdString();
            const QString message = QString::fromUtf8(second.out.mid(1));
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("The encoder is in use by another uploader (port service process "
                               "%1): only one uploader on this PC may talk to it at a time.")
                    .arg(first)))
                << message;
        }
        const Finished next = runHelper({});
        EXPECT_EQ(next.exitCode, 0);
        EXPECT_EQ(next.out, kReady);
    }
}

// The helper and what it starts begin with SIGXFSZ at its default, though the uploader catches it.
TEST(PortHelperProcessTest, StartsWithTheFileSizeSignalAtItsDefault) {
    keepRunningPastFileSizeLimit();
    QProcess helper;
    helper.start(kHelper);
    ASSERT_TRUE(helper.waitForStarted(30000));
    while (helper.bytesAvailable() < kReady.size() && helper.waitForReadyRead(30000)) {
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(helper.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    helper.closeWriteChannel();
    helper.waitForFinished(30000);
    constexpr quint64 kFileSizeBit = quint64(1) << (SIGXFSZ - 1);
    for (const char* field : {"SigIgn:", "SigBlk:"}) {
        const qsizetype at = text.indexOf(field);
        ASSERT_GE(at, 0) << field;
        const quint64 mask = text.mid(at + qstrlen(field), 17).trimmed().toULongLong(nullptr, 16);
        EXPECT_EQ(mask & kFileSizeBit, 0U) << field;
    }
}

// The whole program on the helper, which finds the encoder in use.
using HelperAppTest = HelperApp<VirtualEventPump>;

// A second uploader, whose helper finds the encoder in use, says so once and then behaves as
// without a device.
TEST_F(HelperAppTest, AnEncoderInUseIsReportedOnceAndTheConnectionFails) {
    const ScopedEnv lock("PALLIX_PORT_LOCK", testLock());
    const ServingHelper other;
    startFaulty({});
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().front().startsWith(
        QStringLiteral("The encoder is in use by another uploader (port service process %1)")
            .arg(other.pid())))
        << messages().front().toStdString();
    EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
    EXPECT_FALSE(ports->ready());
}

}  // namespace
}  // namespace pallix::test

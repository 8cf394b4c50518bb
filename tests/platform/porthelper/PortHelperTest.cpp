// The port helper as a process (its test build, which records instead of reaching the ports), and
// the uploader's backend that speaks to it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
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

TEST(PortHelperProcessTest, RefusesATerminalAsItsInput) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const Finished run = runHelper({}, QString::fromLocal8Bit(ptsname(master)));
    close(master);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains("standard input is a terminal")) << run.err.toStdString();
}

// The helper's message when access is refused as `fault` says: given on its output only, for the
// uploader to show, after which the helper ends with 1. Empty when there is none.
QString refusalMessage(const char* fault) {
    const ScopedEnv refusal("PALLIX_PORT_FAULT", fault);
    const Finished run = runHelper(QByteArray("r\x64\x00\x00", 4));
    EXPECT_EQ(run.exitCode, 1);
    if (!run.out.startsWith('!')) {
        ADD_FAILURE() << "no refusal on the helper's output: " << run.out.toStdString();
        return {};
    }
    EXPECT_EQ(run.err, "") << "the uploader shows the message; it is not said twice";
    return QString::fromUtf8(run.out.mid(1));
}

// Without port access it says why and what to do, and ends.
TEST(PortHelperProcessTest, WithoutAccessItNamesTheReasonAndTheCommandForItself) {
    const QString message = refusalMessage("refuse");
    EXPECT_TRUE(message.contains(QStringLiteral("(Operation not permitted)"))) << message;
    const QString absolute = QFileInfo(kHelper).canonicalFilePath();
    EXPECT_TRUE(message.contains(
        QStringLiteral("sudo setcap cap_dac_read_search,cap_sys_rawio+ep '%1'\n").arg(absolute)))
        << message;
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
    EXPECT_TRUE(message.contains(QStringLiteral("no right that setcap gives can change it")))
        << message;
    EXPECT_FALSE(message.contains(QStringLiteral("sudo"))) << message;
}

// Besides root, it serves only the user at the machine (whose session logind reports active on
// seat0), or anyone while nobody is at it or where logind does not run; anyone else is told why
// and what to do, and nothing is served.
TEST(PortHelperProcessTest, ServesOnlyTheUserAtTheMachine) {
    struct Case {
        const char* name;
        const char* caller;
        const char* seat;               // PALLIX_PORT_SEAT (RecordingSeat.cpp)
        std::vector<const char*> says;  // parts of the refusal; none when it serves
    };
    const std::vector<Case> cases{
        {"the user at the machine", "4000001", "4000001", {}},
        {"another user at the machine",
         "4000001",
         "4000002",
         {"the user 4000002 is logged in at this machine, and the uploader runs as the user "
          "4000001",
          "Upload from the session of the user at the machine, or while nobody is logged in"}},
        {"nobody at the machine", "4000001", "none", {}},
        {"no logind", "4000001", "", {}},
        {"root, another user at the machine", "0", "4000002", {}},
        {"logind's state unreadable",
         "4000001",
         "unreadable",
         {"(Permission denied)", "Check that systemd-logind runs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv caller("PALLIX_PORT_CALLER", c.caller);
        const ScopedEnv seat("PALLIX_PORT_SEAT", c.seat);
        const Finished run = runHelper({});
        EXPECT_EQ(run.err, "") << "the uploader shows the message; it is not said twice";
        if (c.says.empty()) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, kReady);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_TRUE(run.out.startsWith('!')) << run.out.toStdString();
        const QString message = QString::fromUtf8(run.out.mid(1));
        EXPECT_TRUE(message.contains(QStringLiteral("serves only the user at the machine")))
            << message;
        for (const char* text : c.says)
            EXPECT_TRUE(message.contains(QLatin1String(text))) << message;
    }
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
    for (const QByteArray& piece : {QByteArray("r\x64", 2), QByteArray("\x00\x00", 2)}) {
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

QString thisUser() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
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
                QStringLiteral(
                    "The encoder is in use by another uploader (user %1, port helper %2): "
                    "only one uploader on this PC may talk to it at a time.")
                    .arg(thisUser())
                    .arg(first)))
                << message;
            EXPECT_EQ(second.err, "");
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
        QStringLiteral("The encoder is in use by another uploader (user %1, port helper %2)")
            .arg(thisUser())
            .arg(other.pid())))
        << messages().front().toStdString();
    EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
    EXPECT_FALSE(ports->ready());
}

// A copy of the helper in `dir`, which every user may enter.
QString helperCopy(const QTemporaryDir& dir) {
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const QString copy = dir.filePath(QStringLiteral("pallix-port"));
    EXPECT_TRUE(QFile::copy(kHelper, copy));
    return copy;
}

// Makes this process, a child of the test's, the overflow user 65534 without other groups.
bool becomeOverflowUser() {
    return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0;
}

// Parses "Name:\tvalue" lines of /proc/<pid>/status.
QMap<QString, QString> processStatus(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    QMap<QString, QString> fields;
    if (!file.open(QIODevice::ReadOnly)) return fields;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(QString::fromLatin1(line.left(colon)),
                          QString::fromLatin1(line.mid(colon + 1).simplified()));
    }
    return fields;
}

// Starts the helper (with `prepare` run in the child before it starts), waits for its greeting
// and returns its status fields, read while it waits for requests.
QMap<QString, QString> statusAfterStart(const QString& program,
                                        const std::function<void()>& prepare = {}) {
    QProcess helper;
    if (prepare) helper.setChildProcessModifier(prepare);
    helper.start(program);
    if (!helper.waitForStarted(30000)) return {};
    while (helper.bytesAvailable() < kReady.size() && helper.waitForReadyRead(30000)) {
    }
    QMap<QString, QString> status;
    if (helper.peek(kReady.size()) == kReady) status = processStatus(helper.processId());
    helper.closeWriteChannel();
    helper.waitForFinished(30000);
    return status;
}

void expectNoRightLeft(const QMap<QString, QString>& status) {
    ASSERT_FALSE(status.isEmpty()) << "the helper did not start";
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(status.value(QString::fromLatin1(set)), "0000000000000000") << set;
    EXPECT_EQ(status.value(QStringLiteral("NoNewPrivs")), "1");
    for (const QString& id : status.value(QStringLiteral("Uid")).split(u' '))
        EXPECT_NE(id, "0") << status.value(QStringLiteral("Uid")).toStdString();
}

bool holdsCapabilities() {
    return geteuid() == 0 &&
           processStatus(QCoreApplication::applicationPid()).value(QStringLiteral("CapEff")) !=
               "0000000000000000";
}

// Started by root with every capability, it leaves root and keeps no capability at all.
TEST(PortHelperPrivilegesTest, StartedByRootItKeepsNoRight) {
    if (!holdsCapabilities())
        GTEST_SKIP() << "needs root with capabilities to hand to the helper; this test runs "
                        "without them";
    const QMap<QString, QString> status = statusAfterStart(kHelper);
    expectNoRightLeft(status);
    EXPECT_EQ(status.value(QStringLiteral("CapBnd")), "0000000000000000");
    EXPECT_EQ(status.value(QStringLiteral("Uid")), "65534 65534 65534 65534");
    EXPECT_EQ(status.value(QStringLiteral("Gid")), "65534 65534 65534 65534");
}

// Given the right as README.md says (the file capability) or set-user-ID root, and started by an
// ordinary user, it gives the right up and runs as that user.
TEST(PortHelperPrivilegesTest, GivenTheRightAndStartedByAUserItKeepsNone) {
    if (!holdsCapabilities())
        GTEST_SKIP() << "needs root to give a file a right and start the helper as another "
                        "user; this test runs without it";
    struct Case {
        const char* name;
        std::function<QString(const QString&)> giveRight;  // an error, or empty
    };
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return QString();
    };
    const std::vector<Case> cases{
        {"file capability",
         [&](const QString& file) {
             return run(QStringLiteral("setcap"),
                        {QStringLiteral("cap_dac_read_search,cap_sys_rawio+ep"), file});
         }},
        {"set-user-ID root",
         [](const QString& file) {
             return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther) &&
                            chmod(QFile::encodeName(file).constData(), 04755) == 0
                        ? QString()
                        : QStringLiteral("chmod failed");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString copy = helperCopy(dir);
        if (const QString error = c.giveRight(copy); !error.isEmpty()) {
            ADD_FAILURE() << "could not give the helper's copy its right: " << error.toStdString();
            continue;
        }
        const QMap<QString, QString> status = statusAfterStart(copy, [] {
            if (!becomeOverflowUser()) _exit(99);
        });
        expectNoRightLeft(status);
        EXPECT_EQ(status.value(QStringLiteral("Uid")), "65534 65534 65534 65534");
    }
}

}  // namespace
}  // namespace pallix::test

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
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "AppFixture.h"
#include "HelperApp.h"
#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "link/PortLink.h"
#include "platform/HelperPortAccessLinux.h"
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

// The send paths of PortLink through the helper: the same port sequences as with the ports in
// the program.
class HelperLinkTest : public ::testing::Test {
protected:
    HelperLinkTest() {
        window.resize(100, 40);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // A helper started with `status` as the successive status reads.
    void startHelper(const QByteArray& status = "0") {
        link.reset();
        ports.reset();
        const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
        const ScopedEnv statuses("PALLIX_PORT_STATUS", status);
        // Without the line, whose writes wait for an exchange, the port sequences stand alone.
        const ScopedEnv noLine("PALLIX_LINE", "missing");
        ports = std::make_unique<HelperPortAccess>(
            kHelper, [this](const std::string& text) { reports.push_back(text); });
        ASSERT_EQ(ports->problem(), "");
        ASSERT_TRUE(ports->ready());
        link = std::make_unique<PortLink>(*ports, pump, *replyField);
    }

    RecordFolder record;
    VirtualEventPump pump;
    QWidget window;
    QLineEdit* replyField = new QLineEdit(&window);
    std::unique_ptr<HelperPortAccess> ports;
    std::unique_ptr<PortLink> link;
    std::vector<std::string> reports;
};

TEST_F(HelperLinkTest, NtPathWritesThenWaitsAfterEachByte) {
    startHelper();
    link->WinVersion = 2000;
    link->SendByte(254);
    EXPECT_EQ(record.folded(), (QStringList{"out 96 243", "in 100 0", "out 96 254", "in 100 0"}));
    EXPECT_EQ(link->PortWriteDone, -1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(HelperLinkTest, NinetyEightPathWaitsBeforeEachByteAndNotAfterTheLast) {
    for (short version : {short{98}, short{0}}) {
        SCOPED_TRACE(version);
        QFile(record.path()).resize(0);
        startHelper();
        link->WinVersion = version;
        link->SendByte(255);
        EXPECT_EQ(record.folded(),
                  (QStringList{"in 100 0", "out 96 243", "in 100 0", "out 96 255"}));
    }
}

// Status bit 0 keeps a path polling until it clears; bit 1 alone does not.
TEST_F(HelperLinkTest, OnlyStatusBitZeroKeepsAPathWaiting) {
    struct Case {
        short version;
        QByteArray status;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {2000,
         "1,1,1,0",
         {"out 96 243", "in 100 1", "in 100 1", "in 100 1", "in 100 0", "out 96 7", "in 100 0"}},
        {2000, "2,2,2,0", {"out 96 243", "in 100 2", "out 96 7", "in 100 2"}},
        {98,
         "1,1,1,0",
         {"in 100 1", "in 100 1", "in 100 1", "in 100 0", "out 96 243", "in 100 0", "out 96 7"}},
        {98, "2,2,2,0", {"in 100 2", "out 96 243", "in 100 2", "out 96 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "WinVersion " << c.version << " status " << c.status.toStdString());
        QFile(record.path()).resize(0);
        startHelper(c.status);
        link->WinVersion = c.version;
        link->SendByte(7);
        EXPECT_EQ(record.all(), c.expected);
    }
}

// Other ports and values outside a byte never reach the helper, which goes on serving.
TEST_F(HelperLinkTest, OtherPortsNeverLeaveTheProgram) {
    startHelper();
    EXPECT_EQ(ports->Inp32(kDataPort), 0);
    EXPECT_EQ(ports->PortIn(0x61), 0);
    ports->Out32(kStatusPort, 0xFE);
    ports->PortOut(0x61, 1);
    link->SendByte(256);
    EXPECT_EQ(record.all(), QStringList{});
    ports->Out32(kDataPort, 0x1F3);  // only the low byte is written
    EXPECT_EQ(record.all(), QStringList{"out 96 243"});
    EXPECT_TRUE(ports->ready());
    EXPECT_TRUE(reports.empty());
}

// The whole program on the helper: a helper that fails, at start or later, is reported once and
// the connection fails as with no device.
class HelperAppTest : public HelperApp<VirtualEventPump> {
protected:
    void run(const QByteArray& fault) {
        const ScopedEnv faultVariable("PALLIX_PORT_FAULT", fault);
        // No encoder answers on the line.
        const ScopedEnv silentLine("PALLIX_LINE", "silent");
        startApp(HelperPortAccess::Bounds{std::chrono::milliseconds(10000),
                                          std::chrono::milliseconds(1000)});
    }
};

TEST_F(HelperAppTest, AHelperThatFailsLaterIsReportedOnceAndTheConnectionFails) {
    struct Case {
        QByteArray fault;
        QString reason;
    };
    const std::vector<Case> cases{
        {"exit:1", "ended unexpectedly (exit code 3)"},
        {"exit:4", "ended unexpectedly (exit code 3)"},
        {"hang:1", "did not answer within 1000 ms"},
        {"hang:2", "did not answer within 1000 ms"},
        {"garbage:1", "answered something it does not understand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.toStdString());
        desktop.messages.clear();
        run(c.fault);
        ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
        EXPECT_TRUE(messages().front().startsWith(
            QStringLiteral("The uploader lost the keyboard controller: its port helper %1 %2.")
                .arg(kHelper, c.reason)))
            << messages().front().toStdString();
        EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
        EXPECT_FALSE(ports->ready());
        TearDown();
    }
}

TEST_F(HelperAppTest, AHelperWithoutAccessIsReportedOnceAtStart) {
    run("refuse");
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().front().contains(QStringLiteral("systemctl cat pallix-port@.service")))
        << messages().front().toStdString();
    EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
}

// A second uploader, whose helper finds the encoder in use, says so once and then behaves as
// without a device.
TEST_F(HelperAppTest, AnEncoderInUseIsReportedOnceAndTheConnectionFails) {
    const ScopedEnv lock("PALLIX_PORT_LOCK", testLock());
    const ServingHelper other;
    run({});
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().front().startsWith(
        QStringLiteral("The encoder is in use by another uploader (port service process %1)")
            .arg(other.pid())))
        << messages().front().toStdString();
    EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
    EXPECT_FALSE(ports->ready());
}

// The peak of this process's resident memory since the last reset, in bytes.
qint64 peakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A helper that pours out bytes before or instead of its greeting is read only up to the message
// bound, then stopped: the uploader's memory stays as it was.
TEST(HelperPortAccessTest, AFloodBeforeTheGreetingIsCutOff) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray body;
        QString says;
    };
    const std::vector<Case> cases{
        {"an endless message", "printf '!'; exec cat /dev/zero",
         "sent a message longer than 4096 bytes"},
        {"an endless message of text", "printf '!'; exec yes refused",
         "sent a message longer than 4096 bytes"},
        {"no greeting, only bytes", "exec cat /dev/zero",
         "answered something it does not understand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + c.body + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        // Resets the peak to what the process holds now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 before = peakMemory();
        ASSERT_GT(before, 0);
        HelperPortAccess ports(path, {},
                               HelperPortAccess::Bounds{std::chrono::milliseconds(3000),
                                                        std::chrono::milliseconds(300)});
        EXPECT_FALSE(ports.ready());
        EXPECT_TRUE(QString::fromStdString(ports.problem()).contains(c.says)) << ports.problem();
        const qint64 grown = peakMemory() - before;
        EXPECT_LT(grown, qint64(32) << 20) << "the peak memory grew by " << grown / 1024 << " KiB";
    }
}

// Helpers that are missing or are not the port helper at all.
TEST(HelperPortAccessTest, AHelperThatDoesNotGreetIsTheBackendsProblem) {
    QTemporaryDir dir;
    const auto script = [&](const char* name, const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    };
    struct Case {
        QString path;
        QString says;
    };
    const std::vector<Case> cases{
        {QString(), "its port helper pallix-port is missing"},
        {dir.filePath(QStringLiteral("nothing")), "could not be started"},
        {script("ends", "exit 0"), "ended unexpectedly (exit code 0) at start"},
        {script("other", "printf 'hello'; exec sleep 30"), "answered something it does not"},
        {script("newer", "printf '+\\005'; exec sleep 30"), "answered something it does not"},
        {script("older", "printf '+\\003'; exec sleep 30"), "answered something it does not"},
        {script("half", "printf '+\\004'; exec sleep 30"), "did not greet it in full"},
        {script("line", "printf '+\\004?'; exec sleep 30"), "answered something it does not"},
        {script("silent", "exec sleep 30"), "did not greet it within 300 ms"},
        {script("refused", "printf '!'; exit 1"), "was refused access to the ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int reports = 0;
        HelperPortAccess ports(
            c.path, [&](const std::string&) { ++reports; },
            HelperPortAccess::Bounds{std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(300)});
        EXPECT_FALSE(ports.ready());
        EXPECT_TRUE(QString::fromStdString(ports.problem()).contains(c.says)) << ports.problem();
        EXPECT_EQ(ports.PortIn(kStatusPort), 0);
        ports.PortOut(kDataPort, 1);
        EXPECT_EQ(reports, 0);
    }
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

// An account that may not run the helper is told the group and the command that lets it in, or,
// once let in, that the group counts from the next log-in.
TEST(HelperPortAccessTest, AnAccountOutsideTheGroupIsToldHowToGetIn) {
    const QString helper = QStringLiteral("/usr/libexec/pallix-uploader/pallix-port");
    struct Case {
        const char* name;
        HelperPermission permission;
        QStringList says;
        QStringList never;
    };
    const std::vector<Case> cases{
        {"outside the group",
         {false, "alice", "pallix", true, false},
         {"its port helper " + helper +
              " may be run only by root and the members of the group pallix, and the account "
              "alice is not one of them.",
          "\n    sudo adduser alice pallix\nthen log out and in again", "PALLIX_PORT=simulator."},
         {"setcap"}},
        {"let in during this session",
         {false, "alice", "pallix", true, true},
         {"and the account alice was let into that group after this session began.",
          "Log out and in again"},
         {"sudo"}},
        {"another group of the administrator's choice",
         {false, "bob", "games", true, false},
         {"members of the group games", "sudo adduser bob games\n"},
         {}},
        {"root's alone",
         {false, "alice", "root", false, false},
         {"its port helper " + helper + " may be run only by root.",
          "sudo chown root:pallix '" + helper + "'\n", "sudo chmod 0750 '" + helper + "'\n",
          "sudo setcap cap_dac_read_search,cap_sys_rawio+ep '" + helper + "'\n",
          "sudo adduser alice pallix\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = notPermittedMessage(helper, c.permission);
        for (const QString& part : c.says) EXPECT_TRUE(message.contains(part)) << message;
        for (const QString& part : c.never) EXPECT_FALSE(message.contains(part)) << message;
    }
}

// Started by an account outside the helper's group, the backend starts nothing and names the
// group (tried as another user, which needs root).
TEST(HelperPortAccessTest, AHelperThisAccountMayNotRunIsNotStarted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start the backend as another user";
    QTemporaryDir dir;
    const QString helper = helperCopy(dir);
    const QByteArray file = QFile::encodeName(helper);
    constexpr gid_t kGroup = 54321;  // no group of the overflow user's
    ASSERT_EQ(chown(file.constData(), 0, kGroup), 0);
    ASSERT_EQ(chmod(file.constData(), 0750), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (!becomeOverflowUser()) _exit(99);
        const HelperPortAccess ports(helper, {});
        const std::string problem = ports.problem();
        const bool ok = write(channel[1], problem.data(), problem.size()) ==
                        static_cast<ssize_t>(problem.size());
        _exit(ok ? 0 : 98);
    }
    close(channel[1]);
    std::string problem;
    char buffer[4096];
    for (ssize_t size; (size = read(channel[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, static_cast<std::size_t>(size));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(QString::fromStdString(problem).contains(
        QStringLiteral("may be run only by root and the members of the group %1, and ")
            .arg(kGroup)))
        << problem;
    EXPECT_TRUE(QString::fromStdString(problem).contains(QStringLiteral(" is not one of them")))
        << problem;
}

TEST(HelperPortAccessTest, TheHelperIsBesideTheProgramOrInTheLibexecFolder) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString besideHelper = bin + QStringLiteral("/pallix-port");
    const QString libexecHelper =
        root.filePath(QStringLiteral("libexec/pallix-uploader/pallix-port"));
    enum Kind { None, Program, NotExecutable, Folder };
    const auto make = [](const QString& path, Kind kind) {
        QFile::remove(path);
        QDir(path).removeRecursively();
        QDir().mkpath(QFileInfo(path).path());
        if (kind == Folder) QDir().mkpath(path);
        if (kind != Program && kind != NotExecutable) return;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.setPermissions(kind == Program ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                            : QFileDevice::ReadOwner);
    };
    struct Case {
        Kind beside;
        Kind libexec;
        QString found;
    };
    const std::vector<Case> cases{
        {Program, Program, besideHelper},
        {Program, None, besideHelper},
        {None, Program, libexecHelper},
        {NotExecutable, Program, libexecHelper},
        {Folder, Program, libexecHelper},
        {None, None, QString()},
        {NotExecutable, NotExecutable, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beside << " " << c.libexec);
        make(besideHelper, c.beside);
        make(libexecHelper, c.libexec);
        EXPECT_EQ(findPortHelper(bin), c.found);
    }
}

}  // namespace
}  // namespace pallix::test

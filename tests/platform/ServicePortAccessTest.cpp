// The uploader's backend that speaks to the port service over its socket: against the service's
// test build (which records instead of reaching the ports) and against scripted peers, each
// started per connection as systemd starts the service.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "HelperApp.h"
#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "ServiceListener.h"
#include "link/PortLink.h"
#include "platform/ServicePortAccessLinux.h"

namespace pallix::test {
namespace {

const QString kService = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);
const ServicePortAccess::Bounds kShortBounds{std::chrono::milliseconds(300),
                                             std::chrono::milliseconds(300)};

// A peer that runs the shell script `script` for each connection.
class ScriptedPeer : public ServiceListener {
public:
    explicit ScriptedPeer(const QString& script)
        : ServiceListener(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}) {}
};

// The greeting of a service that holds the ports and the line, in printf's words.
const QString kGreeting = QStringLiteral("printf '+\\004L'; ");

// A script that greets with the line open and then answers each request with the next byte of
// `answers` (octal, in printf's words), reading the request first; it ends when the connection
// closes.
QString answering(const QStringList& answers) {
    QString script = kGreeting;
    for (const QString& answer : answers)
        script += QStringLiteral("head -c 4 >/dev/null; printf 'k\\%1'; ").arg(answer);
    return script + QStringLiteral("exec cat >/dev/null");
}

// Where nothing listens on the socket, whether the file is missing or left behind by a listener
// that is gone, the user is told to start the service and where it comes from.
TEST(ServicePortAccessTest, ASocketThatNobodyServesNamesTheCommandThatMendsIt) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.socket"));
    const QString left = dir.filePath(QStringLiteral("left.socket"));
    {
        // Bound but never listened on: connections are refused.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(left);
        std::copy(name.begin(), name.end(), address.sun_path);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    for (const QString& path : {missing, left}) {
        SCOPED_TRACE(path.toStdString());
        int reports = 0;
        ServicePortAccess ports(
            path, [&](const std::string&) { ++reports; }, kShortBounds);
        const QString problem = QString::fromStdString(ports.problem());
        for (const QString& part :
             {QStringLiteral("The uploader cannot reach the keyboard controller: its port service "
                             "does not run (nothing listens on %1).")
                  .arg(path),
              QStringLiteral("\n    sudo systemctl enable --now pallix-port.socket\n"),
              QStringLiteral("\n    sudo apt install pallix-uploader\n"),
              QStringLiteral("PALLIX_PORT=simulator")})
            EXPECT_TRUE(problem.contains(part)) << problem.toStdString();
        EXPECT_FALSE(ports.ready());
        EXPECT_EQ(ports.keyLine(), nullptr);
        EXPECT_EQ(ports.PortIn(kStatusPort), 0);
        ports.PortOut(kDataPort, 1);
        EXPECT_EQ(reports, 0);
    }
}

TEST(ServicePortAccessTest, TheSocketIsThePackagesUnlessTheEnvironmentNamesAnother) {
    {
        const ScopedEnv unset("PALLIX_PORT_SOCKET", QByteArray());
        EXPECT_EQ(portServiceSocket(), QStringLiteral("/run/pallix-port.socket"));
    }
    const ScopedEnv own("PALLIX_PORT_SOCKET", "/tmp/elsewhere.socket");
    EXPECT_EQ(portServiceSocket(), QStringLiteral("/tmp/elsewhere.socket"));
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

// Peers that do not greet as the service does: the backend's problem at start. A peer that pours
// out bytes before or instead of its greeting is read only up to the message bound, then cut off:
// the uploader's memory stays as it was.
TEST(ServicePortAccessTest, APeerThatDoesNotGreetIsTheBackendsProblem) {
    struct Case {
        const char* name;
        QString script;
        QString says;
    };
    const std::vector<Case> cases{
        {"closes at once", QStringLiteral("exit 0"), "closed the connection at start"},
        {"other", QStringLiteral("printf hello; exec cat >/dev/null"),
         "answered something it does not understand"},
        {"newer", QStringLiteral("printf '+\\005L'; exec cat >/dev/null"),
         "speaks version 5 of the uploader's protocol, and this uploader version 4"},
        {"older", QStringLiteral("printf '+\\003L'; exec cat >/dev/null"),
         "speaks version 3 of the uploader's protocol"},
        {"half", QStringLiteral("printf '+\\004'; exec cat >/dev/null"),
         "did not greet it in full"},
        {"line", QStringLiteral("printf '+\\004?'; exec cat >/dev/null"),
         "answered something it does not understand"},
        {"silent", QStringLiteral("exec cat >/dev/null"), "did not greet it within 1000 ms"},
        {"refused without words", QStringLiteral("printf '!'"),
         "refused it without saying why.\n\nThe service's reason is in the system's journal:\n"
         "    journalctl -u 'pallix-port@*'\n"},
        {"an endless message", QStringLiteral("printf '!'; exec cat /dev/zero"),
         "sent a message longer than 4096 bytes"},
        {"an endless message of text", QStringLiteral("printf '!'; exec yes refused"),
         "sent a message longer than 4096 bytes"},
        {"no greeting, only bytes", QStringLiteral("exec cat /dev/zero"),
         "answered something it does not understand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedPeer peer(c.script);
        ASSERT_TRUE(peer.listening()) << peer.log().toStdString();
        // Resets the peak to what the process holds now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 before = peakMemory();
        ASSERT_GT(before, 0);
        int reports = 0;
        ServicePortAccess ports(
            peer.path(), [&](const std::string&) { ++reports; },
            ServicePortAccess::Bounds{std::chrono::milliseconds(1000),
                                      std::chrono::milliseconds(300)});
        const qint64 grown = peakMemory() - before;
        EXPECT_LT(grown, qint64(32) << 20) << "the peak memory grew by " << grown / 1024 << " KiB";
        EXPECT_FALSE(ports.ready());
        const QString problem = QString::fromStdString(ports.problem());
        EXPECT_TRUE(problem.startsWith(QStringLiteral("The uploader cannot reach the keyboard "
                                                      "controller: its port service at %1 ")
                                           .arg(peer.path())))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.says)) << problem.toStdString();
        EXPECT_EQ(ports.PortIn(kStatusPort), 0);
        ports.PortOut(kDataPort, 1);
        EXPECT_EQ(reports, 0);
    }
}

// A refusal's words are the problem, as they are, with control characters made harmless.
TEST(ServicePortAccessTest, ARefusalIsShownInTheServicesOwnWordsAsPlainText) {
    const ScriptedPeer peer(QStringLiteral(
        "printf '!  Not allowed: <b>polkit</b> says no.\\n\\033[31mAsk\\tnow\\rthen\\n'"));
    const ServicePortAccess ports(peer.path(), {}, kShortBounds);
    EXPECT_EQ(ports.problem(), "Not allowed: <b>polkit</b> says no.\n\uFFFD[31mAsk\tnow\uFFFDthen");
    EXPECT_FALSE(ports.ready());
}

// Each answer by which the service refuses or ends an exchange becomes the exchange's problem,
// which says why and what to do; no byte goes out after it, and the connection stays.
TEST(ServicePortAccessTest, EachRefusalOrEndOfAnExchangeSaysWhyAndWhatToDo) {
    enum Step { Begin, Write, End };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // each answered in turn, by `answers`
        QStringList answers;
        QStringList says;
    };
    const std::vector<Case> cases{
        {"polkit does not allow the caller",
         {Begin},
         {"007"},
         {"could not take the keyboard line", "active local session",
          "not over SSH and not from a session in the background",
          "a polkit rule for the action org.pallix.uploader.drive-encoder", "Root always may."}},
        {"a bare byte", {Begin, Write}, {"000", "011"}, {"refused a byte that the uploader"}},
        {"the session left during the exchange",
         {Begin, Write},
         {"000", "012"},
         {"ended the uploader's exchange with the encoder and gave the keyboard back: this "
          "session is no longer the active one at the machine",
          "Return to this session and upload again."}},
        {"the session left before its end",
         {Begin, Write, End},
         {"000", "000", "012"},
         {"this session is no longer the active one", "Return to this session"}},
        {"the first reason is kept",
         {Begin, Write, End},
         {"000", "004", "006"},
         {"the uploader wrote nothing to the encoder for 3 s"}},
        {"a key held down", {Begin}, {"001"}, {"a key is held down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedPeer peer(answering(c.answers));
        int reports = 0;
        ServicePortAccess ports(
            peer.path(), [&](const std::string&) { ++reports; },
            ServicePortAccess::Bounds{std::chrono::milliseconds(5000),
                                      std::chrono::milliseconds(5000)});
        ASSERT_TRUE(ports.ready()) << ports.problem();
        ASSERT_NE(ports.keyLine(), nullptr);
        for (const Step step : c.steps) {
            if (step == Begin) ports.beginExchange();
            if (step == Write) ports.PortOut(kDataPort, 0xF3);
            if (step == End) ports.endExchange();
        }
        // Refused: the byte does not reach the peer, which would take it as a request.
        ports.PortOut(kDataPort, 0xF3);
        const QString problem = QString::fromStdString(ports.exchangeProblem());
        for (const QString& part : c.says)
            EXPECT_TRUE(problem.contains(part)) << problem.toStdString();
        EXPECT_TRUE(ports.ready());
        EXPECT_EQ(reports, 0);
    }
}

// A spent connection (a bound ended an earlier exchange) is replaced by a new one for the next
// exchange, once: it serves where the service serves the new one, else its refusal is the
// exchange's problem.
TEST(ServicePortAccessTest, ASpentConnectionIsReplacedForTheNextExchange) {
    struct Case {
        const char* name;
        QString second;  // the peer of the second connection
        std::string problem;
        bool ready;
    };
    const std::vector<Case> cases{
        {"served again", answering({"000"}), "", true},
        {"refused now", QStringLiteral("printf '!Not allowed now.'"), "Not allowed now.", false},
        {"spent again", answering({"010"}), "the port service takes no more exchanges", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const ScopedEnv folder("PALLIX_TEST_FOLDER", QFile::encodeName(dir.path()));
        const ScriptedPeer peer(
            QStringLiteral("if [ -e \"$PALLIX_TEST_FOLDER/first\" ]; then %1; fi; "
                           ": >\"$PALLIX_TEST_FOLDER/first\"; %2")
                .arg(c.second, answering({"000", "004", "004", "010"})));
        int reports = 0;
        ServicePortAccess ports(
            peer.path(), [&](const std::string&) { ++reports; },
            ServicePortAccess::Bounds{std::chrono::milliseconds(5000),
                                      std::chrono::milliseconds(5000)});
        ASSERT_TRUE(ports.ready()) << ports.problem();
        ports.beginExchange();
        ports.PortOut(kDataPort, 0xF3);  // the idle bound ended the exchange
        ports.endExchange();
        EXPECT_TRUE(ports.exchangeProblem().find("wrote nothing") != std::string::npos);
        ports.beginExchange();
        EXPECT_TRUE(ports.exchangeProblem().find(c.problem) != std::string::npos)
            << ports.exchangeProblem();
        EXPECT_EQ(c.problem.empty(), ports.exchangeProblem().empty()) << ports.exchangeProblem();
        EXPECT_EQ(ports.ready(), c.ready);
        EXPECT_EQ(ports.problem(), "");
        EXPECT_EQ(reports, 0);
    }
}

// The send paths of PortLink through the service: the same port sequences as with the ports in
// the program.
class ServiceLinkTest : public ::testing::Test {
protected:
    ServiceLinkTest() {
        window.resize(100, 40);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // A service started with `status` as the successive status reads.
    void startService(const QByteArray& status = "0") {
        link.reset();
        ports.reset();
        listener.reset();
        const ScopedEnv recordTo("PALLIX_PORT_RECORD", record.path().toUtf8());
        const ScopedEnv statuses("PALLIX_PORT_STATUS", status);
        // Without the line, whose writes wait for an exchange, the port sequences stand alone.
        const ScopedEnv noLine("PALLIX_LINE", "missing");
        listener = std::make_unique<ServiceListener>(kService);
        ports = std::make_unique<ServicePortAccess>(
            listener->path(), [this](const std::string& text) { reports.push_back(text); });
        ASSERT_EQ(ports->problem(), "");
        ASSERT_TRUE(ports->ready());
        link = std::make_unique<PortLink>(*ports, pump, *replyField);
    }

    RecordFolder record;
    VirtualEventPump pump;
    QWidget window;
    QLineEdit* replyField = new QLineEdit(&window);
    std::unique_ptr<ServiceListener> listener;
    std::unique_ptr<ServicePortAccess> ports;
    std::unique_ptr<PortLink> link;
    std::vector<std::string> reports;
};

TEST_F(ServiceLinkTest, NtPathWritesThenWaitsAfterEachByte) {
    startService();
    link->WinVersion = 2000;
    link->SendByte(254);
    EXPECT_EQ(record.folded(), (QStringList{"out 96 243", "in 100 0", "out 96 254", "in 100 0"}));
    EXPECT_EQ(link->PortWriteDone, -1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ServiceLinkTest, NinetyEightPathWaitsBeforeEachByteAndNotAfterTheLast) {
    for (short version : {short{98}, short{0}}) {
        SCOPED_TRACE(version);
        QFile(record.path()).resize(0);
        startService();
        link->WinVersion = version;
        link->SendByte(255);
        EXPECT_EQ(record.folded(),
                  (QStringList{"in 100 0", "out 96 243", "in 100 0", "out 96 255"}));
    }
}

// Status bit 0 keeps a path polling until it clears; bit 1 alone does not.
TEST_F(ServiceLinkTest, OnlyStatusBitZeroKeepsAPathWaiting) {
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
        startService(c.status);
        link->WinVersion = c.version;
        link->SendByte(7);
        EXPECT_EQ(record.all(), c.expected);
    }
}

// Other ports and values outside a byte never reach the service, which goes on serving.
TEST_F(ServiceLinkTest, OtherPortsNeverLeaveTheProgram) {
    startService();
    EXPECT_EQ(ports->Inp32(kDataPort), 0);
    EXPECT_EQ(ports->PortIn(0x61), 0);
    ports->Out32(kStatusPort, 0xFE);
    ports->PortOut(0x61, 1);
    link->SendByte(256);
    EXPECT_EQ(record.all(), QStringList{});
    ports->Out32(kDataPort, 0x1F4);  // only the low byte is written
    EXPECT_EQ(record.all(), QStringList{"out 96 244"});
    EXPECT_TRUE(ports->ready());
    EXPECT_TRUE(reports.empty());
}

// The whole program on the service: a service that fails, at start or later, is reported once
// and the connection fails as with no device.
using ServiceAppTest = HelperApp<VirtualEventPump>;

TEST_F(ServiceAppTest, AServiceThatFailsLaterIsReportedOnceAndTheConnectionFails) {
    struct Case {
        QByteArray fault;
        QString reason;
    };
    const std::vector<Case> cases{
        {"exit:1", "closed the connection"},
        {"exit:4", "closed the connection"},
        {"hang:1", "did not answer within 1000 ms"},
        {"hang:2", "did not answer within 1000 ms"},
        {"garbage:1", "answered something it does not understand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.toStdString());
        desktop.messages.clear();
        startFaulty(c.fault);
        ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
        EXPECT_TRUE(messages().front().startsWith(
            QStringLiteral(
                "The uploader lost the keyboard controller: its port service at %1 %2.\n\n")
                .arg(listener->path(), c.reason)))
            << messages().front().toStdString();
        EXPECT_TRUE(messages().front().endsWith(u"journalctl -u 'pallix-port@*'"))
            << messages().front().toStdString();
        EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
        EXPECT_FALSE(ports->ready());
        TearDown();
    }
}

TEST_F(ServiceAppTest, AServiceWithoutAccessIsReportedOnceAtStartInItsOwnWords) {
    startFaulty("refuse");
    ASSERT_EQ(messages().size(), 1) << messages().join(u'\n').toStdString();
    EXPECT_TRUE(messages().front().contains(QStringLiteral("(Operation not permitted)")))
        << messages().front().toStdString();
    EXPECT_FALSE(messages().front().startsWith(u"The uploader lost"));
    EXPECT_EQ(app->window.Label1->text(), "Connection Failed");
}

}  // namespace
}  // namespace pallix::test

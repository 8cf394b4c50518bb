// The port service as systemd runs it, on a connection of a socket: who it serves (polkit, asked
// over its stand-in or over a real D-Bus stand-in of polkit's interface), and what it does when
// the caller's session changes, when the caller stops or goes away. The service's test build
// records instead of reaching the ports and the line (RecordingPorts.cpp, RecordingLine.cpp,
// RecordingSystem.cpp).
//
// Timing: the bounds that the service keeps run on its own real clock; the tests wait for what it
// records with a deadline of 30 s, more than five times the longest bound they wait for (the idle
// bound and the end bound, 3.5 s), and assert the lower bound (the service did not let go early)
// from the test's own clock, which can only make it later.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <fstream>
#include <sstream>

#include "Authority.h"
#include "PolkitOnTheBus.h"
#include "RecordFolder.h"
#include "ScopedEnv.h"
#include "ServiceConnection.h"

namespace pallix::test {
namespace {

using porthelper::kAction;

const QString kService = QStringLiteral(PALLIX_RECORDING_PORT_HELPER);

std::string readAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// How many lines of the record start with `prefix`.
int count(const std::string& record, const std::string& prefix) {
    int lines = 0;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) ++lines;
    return lines;
}

int occurrences(const std::string& text, const std::string& word) {
    int found = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++found;
    return found;
}

// Waits up to 30 s for the record at `path` to hold a line `line`; the milliseconds waited, or
// -1.
qint64 waitForLine(const std::string& path, const std::string& line) {
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(30000)) {
        if (("\n" + readAll(path)).find("\n" + line + "\n") != std::string::npos)
            return waited.elapsed();
        QThread::msleep(10);
    }
    return -1;
}

// A record file and the files that stand for polkit's answer and logind's state, in a folder that
// the caller of any user may write.
struct Stand {
    Stand() {
        polkit = service.file(QStringLiteral("polkit"), "yes\n");
        sessions = service.file(QStringLiteral("sessions"), "");
        QFile::setPermissions(QString::fromStdString(polkit),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther);
        QFile::setPermissions(QString::fromStdString(sessions),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther);
    }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::trunc) << text;
    }

    ServiceCopy service{kService};
    RecordFolder record;
    std::string polkit;
    std::string sessions;
    const std::string recordPath = record.path().toStdString();
};

// Root is served without asking polkit; anyone else as polkit says, at the connection and again
// at every start of an exchange; where polkit is not running, only root. A refusal tells the
// caller why and what to do, and touches neither the ports nor the line.
TEST(ServiceTest, PolkitDecidesForEveryoneButRoot) {
    struct Case {
        const char* name;
        Caller caller;
        const char* atConnection;  // polkit's answer at the connection
        const char* atExchange;    // and at the start of the exchange
        std::string seen;          // the greeting and the answers to "b e"
        std::vector<std::string> says;
        int asked;  // questions to polkit
    };
    const std::vector<Case> cases{
        {"a user polkit allows", Caller::User, "yes", "yes", "ready b:0 e:0", {}, 2},
        {"a user polkit refuses",
         Caller::User,
         "no",
         "no",
         "refused",
         {"polkit does not allow it (action org.pallix.uploader.drive-encoder)",
          "a remote log-in (SSH)", "ask the administrator", "PALLIX_PORT=simulator."},
         1},
        {"a user polkit allows at the connection, not at the exchange",
         Caller::User,
         "yes",
         "no",
         "ready b:7 e:0",
         {},
         2},
        {"a user without polkit",
         Caller::User,
         "absent",
         "absent",
         "refused",
         {"polkit, which decides who besides root may, is not running",
          "org.freedesktop.PolicyKit1", "the package polkitd: sudo apt install polkitd",
          "upload as root"},
         1},
        {"root polkit refuses", Caller::Root, "no", "no", "ready b:0 e:0", {}, 0},
        {"root without polkit", Caller::Root, "absent", "absent", "ready b:0 e:0", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand stand;
        Stand::put(stand.polkit, std::string(c.atConnection) + "\n");
        const ScopedEnv polkit("PALLIX_PORT_POLKIT", QByteArray::fromStdString(stand.polkit));
        const ScopedEnv record("PALLIX_PORT_RECORD", stand.record.path().toUtf8());
        const ScopedEnv line("PALLIX_LINE", "silent");
        const std::optional<std::string> seen = runAsCaller(c.caller, [&] {
            ServiceConnection connection(stand.service.path());
            const std::string greeting = connection.greeting();
            if (!greeting.starts_with("ready")) return greeting;
            Stand::put(stand.polkit, std::string(c.atExchange) + "\n");
            return greeting + " " + connection.run("b e");
        });
        ASSERT_TRUE(seen.has_value()) << "the caller could not be made";
        EXPECT_TRUE(seen->starts_with(c.seen)) << *seen;
        for (const std::string& part : c.says)
            EXPECT_NE(seen->find(part), std::string::npos) << part << "\n" << *seen;
        const std::string recorded = readAll(stand.recordPath);
        EXPECT_EQ(count(recorded, "polkit "), c.asked) << recorded;
        if (c.seen == "refused" || c.seen.find("b:7") != std::string::npos) {
            EXPECT_EQ(count(recorded, "grab"), 0) << recorded;
            EXPECT_EQ(count(recorded, "in "), 0) << recorded;
            EXPECT_EQ(count(recorded, "out "), 0) << recorded;
        }
    }
}

// The caller's session changes in the middle of an exchange (it is no longer the active one, or
// it ended): the service asks polkit again at once, and on a no ends the exchange with the keys
// up, without waiting for the caller's next request; the caller learns why at it, and the
// connection gets no other exchange.
TEST(ServiceTest, ASessionChangeInTheMiddleOfAnExchangeEndsIt) {
    Stand stand;
    const ScopedEnv polkit("PALLIX_PORT_POLKIT", QByteArray::fromStdString(stand.polkit));
    const ScopedEnv sessions("PALLIX_PORT_SESSIONS", QByteArray::fromStdString(stand.sessions));
    const ScopedEnv record("PALLIX_PORT_RECORD", stand.record.path().toUtf8());
    // Each key of the reply held 100 ms: the reply ends within the end bound.
    const ScopedEnv line("PALLIX_LINE", "hold=100");
    const std::optional<std::string> seen = runAsCaller(Caller::User, [&] {
        ServiceConnection connection(stand.service.path());
        std::string text = connection.greeting();
        text += " " + connection.run("b w:243 w:255");
        // The encoder types its "pxl" slowly; a session switch comes in the middle of it.
        Stand::put(stand.polkit, "no\n");
        Stand::put(stand.sessions, "switched\n");
        const qint64 letGo = waitForLine(stand.recordPath, "grab 0");
        text += letGo < 0 ? " held" : " let go";
        return text + " " + connection.run("w:243 e b");
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, "ready b:0 w:0 w:0 let go w:10 e:10 b:8");
    const std::string recorded = readAll(stand.recordPath);
    EXPECT_EQ(count(recorded, "polkit "), 3) << "at the connection, the exchange and the change";
    EXPECT_EQ(count(recorded, "desktop "), 0) << "a key of the reply reached the desktop\n"
                                              << recorded;
    EXPECT_EQ(count(recorded, "out "), 2) << recorded;
}

// A caller that is stopped (SIGSTOP, as `kill -STOP -1` stops all of a user's processes) or killed
// in the middle of an exchange cannot keep the keyboard: the service, which it can neither signal
// nor stop, ends the exchange by its own clock, after the idle bound, or as soon as the
// connection closes, and lets the line go with the keys up.
TEST(ServiceTest, AStoppedOrKilledCallerLosesTheLineByTheServicesClock) {
    struct Case {
        const char* name;
        int signal;
        qint64 notBefore;  // ms after the last byte written that the line is still held
    };
    const std::vector<Case> cases{
        {"stopped", SIGSTOP, portwire::kIdleBoundMs},
        {"killed", SIGKILL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand stand;
        const ScopedEnv record("PALLIX_PORT_RECORD", stand.record.path().toUtf8());
        // Each key of a reply held 300 ms: the caller goes in the middle of one.
        const ScopedEnv line("PALLIX_LINE", "hold=300");
        int sent[2];
        ASSERT_EQ(pipe(sent), 0);
        const pid_t caller = fork();
        if (caller == 0) {
            close(sent[0]);
            ServiceConnection connection(stand.service.path());
            const bool ready = connection.greeting() == "ready" &&
                               connection.run("b w:243 w:255") == "b:0 w:0 w:0";
            const char done = ready ? '+' : '-';
            if (write(sent[1], &done, 1) != 1) _exit(98);
            raise(c.signal);
            _exit(0);
        }
        close(sent[1]);
        char done = 0;
        ASSERT_EQ(read(sent[0], &done, 1), 1);
        close(sent[0]);
        QElapsedTimer sinceLastByte;
        sinceLastByte.start();
        EXPECT_EQ(done, '+');
        const qint64 letGo = waitForLine(stand.recordPath, "grab 0");
        const qint64 after = sinceLastByte.elapsed();
        kill(caller, SIGKILL);
        waitpid(caller, nullptr, 0);
        EXPECT_GE(letGo, 0) << "the line was never let go";
        EXPECT_GE(after, c.notBefore);
        const std::string recorded = readAll(stand.recordPath);
        EXPECT_EQ(count(recorded, "desktop "), 0) << "a key reached the desktop\n" << recorded;
        EXPECT_EQ(count(recorded, "grab 1"), 1) << recorded;
    }
}

// The service asks polkit itself over D-Bus: the process by its id, start time and user, for the
// action; polkit's yes serves the caller, its no refuses it, and without polkit on the bus, or
// without a bus at all, only root is served.
TEST(ServiceTest, AsksPolkitOverTheSystemBus) {
    PolkitOnTheBus polkit;
    ASSERT_EQ(polkit.problem(), "");
    Stand stand;
    const ScopedEnv asked("PALLIX_PORT_POLKIT", "bus");
    const ScopedEnv line("PALLIX_LINE", "silent");
    struct Case {
        const char* name;
        Caller caller;
        bool allowed;
        bool running;
        bool bus;
        std::string greeting;
    };
    const std::vector<Case> cases{
        {"a user polkit allows", Caller::User, true, true, true, "ready"},
        {"a user polkit refuses", Caller::User, false, true, true,
         "refused: The uploader may not "
         "drive the encoder from here: "
         "polkit does not allow it"},
        {"root polkit refuses", Caller::Root, false, true, true, "ready"},
        {"a user, polkit not running", Caller::User, true, false, true,
         "refused: The uploader may not drive the encoder from this account: polkit, which "
         "decides who besides root may, is not running"},
        {"root, polkit not running", Caller::Root, true, false, true, "ready"},
        {"a user, no system bus", Caller::User, true, true, false,
         "refused: The uploader may not drive the encoder from this account: polkit, which "
         "decides who besides root may, is not running (the system bus cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        polkit.allow(c.allowed);
        if (!c.running) polkit.stopPolkit();
        const ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS",
                            c.bus ? QByteArray::fromStdString(polkit.address())
                                  : QByteArray("unix:path=/nonexistent/pallix-test-bus"));
        const std::string before = polkit.log();
        const std::optional<std::string> seen = runAsCaller(c.caller, [&] {
            ServiceConnection connection(stand.service.path());
            const std::string greeting = connection.greeting();
            return std::to_string(getpid()) + " " + std::to_string(geteuid()) + " " +
                   std::to_string(
                       porthelper::statStartTime(readAll("/proc/self/stat")).value_or(0)) +
                   " " + greeting + (greeting == "ready" ? " " + connection.run("b e") : "");
        });
        if (!c.running) {
            ASSERT_TRUE(polkit.startPolkit()) << polkit.problem();
        }
        ASSERT_TRUE(seen.has_value());
        // The caller's process id, user and start time, as it read them itself.
        std::istringstream words(*seen);
        std::string pid, uid, started;
        words >> pid >> uid >> started;
        std::string text;
        std::getline(words >> std::ws, text);
        EXPECT_TRUE(text.starts_with(c.greeting)) << text;
        // What polkit's stand-in was asked during the case (a stand-in started again logs anew).
        const std::string log = polkit.log();
        const std::string calls = log.starts_with(before) ? log.substr(before.size()) : log;
        if (c.caller == Caller::User && c.running && c.bus) {
            // At the connection, and at the start of the exchange where it was served.
            EXPECT_EQ(occurrences(calls, "CheckAuthorization"), c.allowed ? 2 : 1) << calls;
            EXPECT_NE(calls.find(kAction), std::string::npos) << calls;
            // The subject: the process that connected, by its id and start time, and its user.
            EXPECT_NE(calls.find("dbus.String('unix-process')"), std::string::npos) << calls;
            EXPECT_NE(calls.find("dbus.String('pid'): dbus.UInt32(" + pid + ","), std::string::npos)
                << calls;
            EXPECT_NE(calls.find("dbus.String('start-time'): dbus.UInt64(" + started + ","),
                      std::string::npos)
                << calls;
            EXPECT_NE(calls.find("dbus.String('uid'): dbus.Int32(" + uid + ","), std::string::npos)
                << calls;
            if (c.allowed) {
                EXPECT_EQ(text, "ready b:0 e:0");
            }
        } else {
            EXPECT_EQ(calls.find("CheckAuthorization"), std::string::npos) << calls;
        }
    }
}

}  // namespace
}  // namespace pallix::test

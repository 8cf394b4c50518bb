#pragma once

// polkit's own D-Bus interface, served by python3-dbusmock's polkitd template on a bus of its own
// (dbus-daemon), which the port service takes for the system bus (DBUS_SYSTEM_BUS_ADDRESS). For
// the tests and the benchmarks.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <sstream>
#include <string>

#include "Authority.h"

namespace pallix::test {

class PolkitOnTheBus {
public:
    PolkitOnTheBus() {
        // Others get read and search rights on the folder, so processes of other accounts can
        // reach the bus socket inside it; only the owner may write there.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        // The same string is both the daemon's listen address and what clients are given, e.g.
        // "unix:path=/tmp/xyz/bus".
        address_ = "unix:path=" + dir_.filePath(QStringLiteral("bus")).toStdString();
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            problem_ = "cannot write the bus's configuration";
            return;
        }
        // Any user may connect: the service's test build runs as its caller.
        file.write(QByteArray(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)") + QByteArray::fromStdString(address_) +
                   QByteArray(R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"));
        file.close();
        // --nofork keeps dbus-daemon as this QProcess's own child, so that kill() in the
        // destructor ends it.
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork")});
        if (!bus_.waitForStarted(30000)) {
            problem_ = "dbus-daemon: " + bus_.errorString().toStdString();
            return;
        }
        startPolkit();
    }
    ~PolkitOnTheBus() {
        stopPolkit();
        bus_.kill();
        bus_.waitForFinished(30000);
    }
    PolkitOnTheBus(const PolkitOnTheBus&) = delete;
    PolkitOnTheBus& operator=(const PolkitOnTheBus&) = delete;

    // Empty while the bus and polkit's stand-in run, else what failed.
    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }
    // The stand-in's log of the calls it got.
    std::string log() const {
        std::ifstream file(dir_.filePath(QStringLiteral("log")).toStdString());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Starts the template and waits until it owns polkit's name on the bus.
    bool startPolkit() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With this variable set, dbusmock's --system connects to the private bus instead of the
        // machine's system bus.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QString::fromStdString(address_));
        polkit_.setProcessEnvironment(environment);
        polkit_.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                       QStringLiteral("--template"), QStringLiteral("polkitd"),
                       QStringLiteral("-l"), dir_.filePath(QStringLiteral("log"))});
        if (!polkit_.waitForStarted(30000)) {
            problem_ = "python3-dbusmock: " + polkit_.errorString().toStdString();
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!call("org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                     {QStringLiteral("string:org.freedesktop.PolicyKit1")})
                    .contains(QStringLiteral("boolean true"))) {
            if (waited.hasExpired(60000) || polkit_.state() != QProcess::Running) {
                problem_ = "polkit's stand-in never came on the bus: " +
                           polkit_.readAllStandardError().toStdString();
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }
    void stopPolkit() {
        polkit_.kill();
        polkit_.waitForFinished(30000);
    }
    // Whether polkit allows the service's action.
    void allow(bool allowed) {
        // SetAllowed takes the list of allowed actions: the service's action alone allows it, an
        // empty array allows nothing.
        call("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
             "org.freedesktop.DBus.Mock.SetAllowed",
             {allowed ? QStringLiteral("array:string:%1").arg(QLatin1String(porthelper::kAction))
                      : QStringLiteral("array:string:")});
    }

private:
    // Returns the reply as dbus-send printed it, or an empty string when the call failed or
    // produced no output within 30 s.
    QString call(const char* destination, const char* path, const char* method,
                 const QStringList& arguments) {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--bus=") + QString::fromStdString(address_),
                               QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=") + QLatin1String(destination),
                               QLatin1String(path), QLatin1String(method)} +
                       arguments);
        send.waitForFinished(30000);
        return QString::fromUtf8(send.readAllStandardOutput());
    }

    QTemporaryDir dir_;
    std::string address_;
    std::string problem_;
    QProcess bus_;
    QProcess polkit_;
};

}  // namespace pallix::test

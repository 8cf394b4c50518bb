#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace pallix::test {

// The port service's socket as systemd's socket unit serves it (Accept=yes): systemd's own
// systemd-socket-activate listens on a socket in a folder of its own and starts `program` for
// each connection, with the connection as its standard input and output. The program gets the
// PALLIX_ and sanitizer variables of this process's environment as they are when the listener
// starts; its standard error, with the listener's own notes, goes to log().
class ServiceListener {
public:
    explicit ServiceListener(const QString& program, const QStringList& arguments = {}) {
        QStringList options{QStringLiteral("--listen=") + path(), QStringLiteral("--accept"),
                            QStringLiteral("--inetd")};
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys())
            if (name.startsWith(u"PALLIX_") || name.endsWith(u"SAN_OPTIONS"))
                options << QStringLiteral("--setenv=") + name;
        listener_.setStandardOutputFile(QProcess::nullDevice());
        listener_.setStandardErrorFile(logPath());
        listener_.start(QStringLiteral("systemd-socket-activate"),
                        options << QStringLiteral("--") << program << arguments);
        listener_.waitForStarted(30000);
        // It notes that it listens once it does.
        const QDeadlineTimer deadline(30000);
        while (listener_.state() != QProcess::NotRunning && !log().contains("Listening on") &&
               !deadline.hasExpired() && !listener_.waitForFinished(5)) {
        }
    }
    ~ServiceListener() {
        listener_.terminate();
        listener_.waitForFinished(5000);
    }
    ServiceListener(const ServiceListener&) = delete;
    ServiceListener& operator=(const ServiceListener&) = delete;

    QString path() const { return dir_.filePath(QStringLiteral("pallix-port.socket")); }
    bool listening() const { return listener_.state() == QProcess::Running; }
    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString logPath() const { return dir_.filePath(QStringLiteral("listener.log")); }

    QTemporaryDir dir_;
    QProcess listener_;
};

}  // namespace pallix::test

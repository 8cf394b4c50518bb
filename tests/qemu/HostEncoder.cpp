// pallix-qemu-encoder: the Pallix on the keyboard line of a QEMU guest, for the real-kernel step.
//
// It starts QEMU with the arguments given after "--", adding what it needs to stand on the
// guest's keyboard line: QEMU's trace of every byte written to the emulated PS/2 keyboard
// (ps2_write_keyboard, on QEMU's standard error) feeds the simulated encoder's data port, and the
// encoder's typed replies go back as key events through QEMU's machine protocol (QMP
// input-send-event). The guest's serial console (QEMU's standard output) carries the cases of
// Cases.h; each is checked on this side too. The simulated encoder keeps its memory and its
// faults as with the uploader (PALLIX_SIM_MEMORY, PALLIX_SIM_LOG, PALLIX_SIM_KEY_DELAY_MS); each
// case sets its own faults.
//
// Usage: pallix-qemu-encoder [--time-limit SECONDS] -- QEMU [ARGUMENTS...]
// Exits 0 only when the guest's result line counts every case as passed, every case passed here
// too, and QEMU itself ended with 0.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "Cases.h"
#include "link/Protocol.h"
#include "platform/QtEventPump.h"
#include "simulator/KeyTable.h"
#include "simulator/SimulatedEncoder.h"

namespace {

using namespace pallix;
namespace p = pallix::protocol;

void out(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString hex(const std::vector<std::uint8_t>& bytes) {
    QStringList words;
    for (std::uint8_t b : bytes) words << QString::number(b, 16).rightJustified(2, u'0').toUpper();
    return words.isEmpty() ? QStringLiteral("none") : words.join(u' ');
}

// QEMU's machine protocol on its Unix socket: capabilities first, then key events.
class Qmp : public QObject {
public:
    // Connects to `path`, where QEMU waits for its one client before it starts the guest.
    void open(const QString& path) {
        path_ = path;
        QObject::connect(&socket_, &QLocalSocket::readyRead, this, [this] { read(); });
        QObject::connect(&socket_, &QLocalSocket::errorOccurred, this,
                         [this] { retry_.start(50); });
        retry_.setSingleShot(true);
        QObject::connect(&retry_, &QTimer::timeout, this, [this] {
            socket_.abort();
            socket_.connectToServer(path_);
        });
        socket_.connectToServer(path_);
    }

    void key(const QString& qcode, bool down) {
        const QJsonObject key{{"type", "qcode"}, {"data", qcode}};
        const QJsonObject event{{"type", "key"},
                                {"data", QJsonObject{{"down", down}, {"key", key}}}};
        send(QJsonObject{{"execute", "input-send-event"},
                         {"arguments", QJsonObject{{"events", QJsonArray{event}}}}});
    }

    // Every error that QEMU answered.
    const QStringList& problems() const { return problems_; }

private:
    void send(const QJsonObject& command) {
        const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
        if (ready_)
            socket_.write(line);
        else
            waiting_ += line;
    }
    void read() {
        buffer_ += socket_.readAll();
        for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0;) {
            const QJsonObject answer = QJsonDocument::fromJson(buffer_.left(end)).object();
            buffer_.remove(0, end + 1);
            if (answer.contains(u"QMP")) {
                socket_.write(R"({"execute":"qmp_capabilities"})"
                              "\n");
            } else if (answer.contains(u"return") && !ready_) {
                ready_ = true;
                socket_.write(waiting_);
                waiting_.clear();
            } else if (answer.contains(u"error")) {
                problems_ << QString::fromUtf8(
                    QJsonDocument(answer).toJson(QJsonDocument::Compact));
            }
        }
    }

    QString path_;
    QLocalSocket socket_;
    QTimer retry_;
    QByteArray buffer_;
    QByteArray waiting_;
    bool ready_ = false;
    QStringList problems_;
};

// The encoder's keystrokes, typed on the guest's keyboard. Its replies hold letters and digits
// only, whose QEMU names are the characters themselves.
class QmpKeySink : public sim::KeySink {
public:
    explicit QmpKeySink(Qmp& qmp) : qmp_(qmp) {}
    void key(int position, bool down) override {
        const std::optional<sim::SimKey> key = sim::keyAtPosition(position);
        const QString text = key ? QString::fromLatin1(key->text) : QString();
        if (text.size() == 1 && text.at(0).isLetterOrNumber() && text.at(0).unicode() < 128) {
            qmp_.key(text, down);
            return;
        }
        untypable.push_back(position);
    }
    std::vector<int> untypable;

private:
    Qmp& qmp_;
};

// What one case left on this side.
struct Record {
    std::vector<std::uint8_t> messages;  // the message bytes received in the case, in order
};

struct HostCase {
    const char* faults;  // PALLIX_SIM_FAULT's words
    QStringList (*check)(const Record&);
};

QStringList expectMessages(const Record& r, const std::vector<std::uint8_t>& wanted) {
    if (r.messages == wanted) return {};
    return {QStringLiteral("received %1, not %2").arg(hex(r.messages), hex(wanted))};
}

// The cases as the encoder sees them, by the names in Cases.h.
const std::map<std::string_view, HostCase> kHostCases{
    // The root-started helper and the one started by a user with the right each carry their
    // marker to the line; the refused one carries nothing.
    {"helper-rights",
     {"",
      [](const Record& r) {
          return expectMessages(r, {0x01, 0x02});
      }}},
    // The group's member, then root once the lock was free; the outsider and the second helper
    // carry nothing.
    {"group-and-lock",
     {"",
      [](const Record& r) {
          return expectMessages(r, {0x03, 0x04});
      }}},
    {"keyboard-afterwards", {"", [](const Record& r) { return expectMessages(r, {}); }}},
    {"lockdown", {"", [](const Record& r) { return expectMessages(r, {}); }}},
};

class Run : public QObject {
public:
    Run(sim::Options options, QStringList qemu, int timeLimitSeconds)
        : base_(std::move(options)),
          keys_(new QmpKeySink(qmp_)),
          encoder_(pump_, std::unique_ptr<sim::KeySink>(keys_), base_),
          qemuArguments_(std::move(qemu)) {
        deadline_.setSingleShot(true);
        deadline_.setInterval(timeLimitSeconds * 1000);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this, timeLimitSeconds] {
            problems_ << QStringLiteral("the guest did not end within %1 s; QEMU was stopped")
                             .arg(timeLimitSeconds);
            qemu_.kill();
        });
    }

    void start() {
        const QString socket = dir_.filePath(QStringLiteral("qmp"));
        QStringList arguments = qemuArguments_.mid(1);
        arguments << QStringLiteral("-qmp")
                  << QStringLiteral("unix:%1,server=on,wait=on").arg(socket)
                  << QStringLiteral("-trace") << QStringLiteral("ps2_write_keyboard");
        QObject::connect(&qemu_, &QProcess::readyReadStandardOutput, this, [this] {
            console_ += qemu_.readAllStandardOutput();
            lines(console_, [this](const QString& line) { consoleLine(line); });
        });
        QObject::connect(&qemu_, &QProcess::readyReadStandardError, this, [this] {
            trace_ += qemu_.readAllStandardError();
            lines(trace_, [this](const QString& line) { traceLine(line); });
        });
        QObject::connect(&qemu_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) QCoreApplication::exit(finish());
        });
        QObject::connect(&qemu_, &QProcess::finished, this, [this] {
            lines(console_ += '\n', [this](const QString& line) { consoleLine(line); });
            lines(trace_ += '\n', [this](const QString& line) { traceLine(line); });
            QCoreApplication::exit(finish());
        });
        qemu_.start(qemuArguments_.first(), arguments);
        deadline_.start();
        started_.start();
        // QEMU makes its socket before it starts the guest, and waits for this client.
        qmp_.open(socket);
    }

private:
    static void lines(QByteArray& buffer, const std::function<void(const QString&)>& take) {
        for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
            QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (line.endsWith('\r')) line.chop(1);
            if (!line.isEmpty()) take(QString::fromUtf8(line));
        }
    }

    void traceLine(const QString& line) {
        // "ps2_write_keyboard 0x55d4c0a3c620 val 243", with the log's optional "pid@time:" first.
        static const QRegularExpression write(
            QStringLiteral(R"(^(?:\d+@[\d.]+:)?ps2_write_keyboard \S+ val (\d+)$)"));
        if (const QRegularExpressionMatch m = write.match(line); m.hasMatch()) {
            encoder_.Out32(kDataPort, static_cast<std::uint16_t>(m.captured(1).toUInt()));
            return;
        }
        // QEMU's note that it waits for this program on its machine protocol is no news.
        if (line.contains(u"QEMU waiting for connection")) return;
        out(QStringLiteral("qemu: ") + line);
        qemuSaid_ << line;
    }

    void consoleLine(const QString& line) {
        out(QStringLiteral("guest: ") + line);
        if (line.startsWith(u"@case "))
            beginCase(line.mid(6));
        else if (line.startsWith(u"@end "))
            endCase(line.mid(5));
        else if (line.startsWith(u"@type "))
            typeKeys(line.mid(6).split(u' ', Qt::SkipEmptyParts));
        else if (line.startsWith(QString::fromLatin1(qemu::kResultPrefix)))
            result_ = line.mid(static_cast<qsizetype>(qemu::kResultPrefix.size()));
    }

    // Types `qcodes` one after another, at the encoder's own pace.
    void typeKeys(const QStringList& qcodes) {
        Micros at = 0us;
        for (const QString& qcode : qcodes) {
            at += base_.keyDelay;
            pump_.schedule(at, [this, qcode] { qmp_.key(qcode, true); });
            at += base_.keyDelay;
            pump_.schedule(at, [this, qcode] { qmp_.key(qcode, false); });
        }
    }

    void beginCase(const QString& name) {
        caseName_ = name;
        begun_.insert(name);
        const auto found = kHostCases.find(name.toStdString());
        QString error;
        const char* faults = found == kHostCases.end() ? "" : found->second.faults;
        encoder_.options().faults = sim::optionsFrom(
                                        [faults](const char* variable) {
                                            return QByteArrayView(variable) == "PALLIX_SIM_FAULT"
                                                       ? QString::fromLatin1(faults)
                                                       : QString();
                                        },
                                        &error)
                                        .faults;
        caseStart_ = encoder_.received().size();
        keys_->untypable.clear();
        typeKeys({QString::fromLatin1(qemu::kGo.qcode)});
    }

    void endCase(const QString& name) {
        QStringList problems;
        const auto found = kHostCases.find(name.toStdString());
        if (name != caseName_)
            problems << QStringLiteral("it ended, but case %1 had begun").arg(caseName_);
        if (found == kHostCases.end()) {
            problems << QStringLiteral("the encoder knows no such case");
        } else {
            const auto& received = encoder_.received();
            const Record record{
                {received.begin() + static_cast<std::ptrdiff_t>(caseStart_), received.end()}};
            problems << found->second.check(record);
        }
        for (int position : keys_->untypable)
            problems << QStringLiteral("the encoder cannot type key position %1 through QEMU")
                            .arg(position);
        problems << qmp_.problems().mid(qmpProblemsSeen_);
        qmpProblemsSeen_ = qmp_.problems().size();
        encoder_.options().faults = base_.faults;
        if (problems.isEmpty()) {
            passed_.insert(name);
            out(QStringLiteral("encoder: ok %1").arg(name));
        }
        for (const QString& problem : problems)
            out(QStringLiteral("encoder: FAIL %1: %2").arg(name, problem));
        typeKeys(
            {QString::fromLatin1(problems.isEmpty() ? qemu::kPassed.qcode : qemu::kFailed.qcode)});
        caseName_.clear();
    }

    // The verdict, the first reason first: QEMU that did not start or failed, then the guest's
    // result, then cases that never ran.
    int finish() {
        deadline_.stop();
        const double seconds = static_cast<double>(started_.elapsed()) / 1000.0;
        if (qemu_.error() == QProcess::FailedToStart) {
            problems_ << QStringLiteral("QEMU (%1) cannot be started: %2")
                             .arg(qemuArguments_.first(), qemu_.errorString());
        } else if (qemu_.exitStatus() != QProcess::NormalExit || qemu_.exitCode() != 0) {
            problems_ << QStringLiteral("QEMU ended with %1%2")
                             .arg(qemu_.exitStatus() == QProcess::NormalExit
                                      ? QStringLiteral("exit code %1").arg(qemu_.exitCode())
                                      : QStringLiteral("a crash"),
                                  qemuSaid_.isEmpty()
                                      ? QString()
                                      : QStringLiteral(": ") + qemuSaid_.join(u' '));
        }
        const QString wanted = QStringLiteral("%1 passed, 0 failed").arg(qemu::kCases.size());
        if (result_.isEmpty())
            problems_ << QStringLiteral("the guest wrote no result line");
        else if (result_ != wanted)
            problems_ << QStringLiteral("the guest's result: %1").arg(result_);
        for (std::string_view name : qemu::kCases) {
            const QString caseName =
                QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
            if (!begun_.contains(caseName))
                problems_ << QStringLiteral("the guest never ran case %1").arg(caseName);
            else if (!passed_.contains(caseName))
                problems_ << QStringLiteral("case %1 failed on the encoder's side").arg(caseName);
        }
        out(QStringLiteral("encoder: QEMU ran %1 s").arg(seconds, 0, 'f', 1));
        for (const QString& problem : problems_) out(QStringLiteral("encoder: FAIL: ") + problem);
        return problems_.isEmpty() ? 0 : 1;
    }

    QTemporaryDir dir_;
    sim::Options base_;
    Qmp qmp_;
    QtEventPump pump_;
    QmpKeySink* keys_;  // owned by the encoder
    sim::SimulatedEncoder encoder_;
    QStringList qemuArguments_;
    QProcess qemu_;
    QTimer deadline_;
    QElapsedTimer started_;
    QByteArray console_, trace_;
    QStringList qemuSaid_;
    QString caseName_;
    std::size_t caseStart_ = 0;
    qsizetype qmpProblemsSeen_ = 0;
    QSet<QString> begun_, passed_;
    QString result_;
    QStringList problems_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const auto usage = [] {
        std::fputs(
            "usage: pallix-qemu-encoder [--time-limit SECONDS] -- QEMU "
            "[ARGUMENTS...]\n",
            stderr);
        return 2;
    };
    int timeLimit = 150;
    while (!arguments.isEmpty() && arguments.first() != u"--") {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty()) return usage();
        if (option == u"--time-limit")
            timeLimit = arguments.takeFirst().toInt();
        else
            return usage();
    }
    if (arguments.size() < 2 || timeLimit <= 0) return usage();
    arguments.removeFirst();

    QString error;
    sim::Options options = sim::optionsFromEnvironment(&error);
    if (!error.isEmpty()) {
        std::fputs(qUtf8Printable(QStringLiteral("pallix-qemu-encoder: %1\n").arg(error)), stderr);
        return 2;
    }
    Run run(options, arguments, timeLimit);
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    return app.exec();
}

// pallix-qemu-encoder: the Pallix on the keyboard line of a QEMU guest, for the real-kernel step.
//
// It starts QEMU with the arguments given after "--", adding what it needs to stand on the
// guest's keyboard line: QEMU's trace of every byte written to the emulated PS/2 keyboard
// (ps2_write_keyboard, on QEMU's standard error) feeds the simulated encoder's data port, and the
// encoder's typed replies go back as key events through QEMU's machine protocol (QMP
// input-send-event). The guest's serial console (QEMU's standard output) carries the cases of
// Cases.h; each is checked on this side too. The simulated encoder keeps its memory and its
// faults as with the uploader (PALLIX_SIM_MEMORY, PALLIX_SIM_LOG, PALLIX_SIM_KEY_DELAY_MS); each
// case sets its own faults, which strike the case's first upload pass. The cases that upload a
// codeset read it from the codeset files in the folder that --config names (config/ by default),
// which the guest has too.
//
// Usage: pallix-qemu-encoder [--config FOLDER] [--time-limit SECONDS] [--cases debian]
//                            -- QEMU [ARGUMENTS...]
// --cases debian expects the Debian boot step's cases (kDebianCases) instead of the real-kernel
// step's. Exits 0 only when the guest's result line counts every case as passed, every case
// passed here too, and QEMU itself ended with 0.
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
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "Cases.h"
#include "SilentDesktop.h"
#include "link/Protocol.h"
#include "platform/QtEventPump.h"
#include "simulator/KeyTable.h"
#include "simulator/SimulatedEncoder.h"
#include "state/Codeset.h"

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

// How long a key of the encoder stays down before its key up, as on a real keyboard line, where a
// key's break code follows its make code some milliseconds later. An exchange of the uploader
// ends at its reply's last key down, so the next exchange begins while that key is still down.
constexpr Micros kKeyHold = 20ms;

// The encoder's keystrokes, typed on the guest's keyboard one after another, each key held down
// for kKeyHold. Its replies hold letters and digits only, whose QEMU names are the characters
// themselves.
class QmpKeySink : public sim::KeySink {
public:
    QmpKeySink(Qmp& qmp, EventPump& pump) : qmp_(qmp), pump_(pump) {}
    void key(int position, bool down) override {
        const std::optional<sim::SimKey> key = sim::keyAtPosition(position);
        const QString text = key ? QString::fromLatin1(key->text) : QString();
        if (text.size() != 1 || !text.at(0).isLetterOrNumber() || text.at(0).unicode() >= 128) {
            untypable.push_back(position);
            return;
        }
        waiting_.push_back({text, down});
        if (!holding_) typeWaiting();
    }
    std::vector<int> untypable;

private:
    void typeWaiting() {
        holding_ = false;
        while (!waiting_.empty() && !holding_) {
            const auto [qcode, down] = waiting_.front();
            waiting_.pop_front();
            qmp_.key(qcode, down);
            if (down) {
                holding_ = true;
                pump_.schedule(kKeyHold, [this] { typeWaiting(); });
            }
        }
    }

    Qmp& qmp_;
    EventPump& pump_;
    std::deque<std::pair<QString, bool>> waiting_;  // key events not yet typed, in order
    bool holding_ = false;                          // a key is held down for kKeyHold
};

// What one case left on this side.
struct Record {
    std::vector<std::uint8_t> messages;  // the message bytes received in the case, in order
    sim::Memory memory{};                // the encoder's memory at the case's end
    int uploads = 0;                     // uploads completed in the case
    sim::Memory codeset{};               // what an upload of the case's codeset sends
    int uploadsBefore = 0;               // uploads completed before the case began
};

struct HostCase {
    char letter;         // the codeset that the case uploads, or 0
    const char* faults;  // PALLIX_SIM_FAULT's words, for the case's first upload pass
    QStringList (*check)(const Record&);
    const char* console = nullptr;  // keys typed at the console at the case's kConsoleByte
};

// The upload byte of its case at which the keys of a case's `console` are typed.
constexpr std::size_t kConsoleByte = 10;

// A pattern of message bytes: each byte given, where kIdentifyRun stands for one or more
// identify bytes (a handshake repeats its identify byte until answered in time).
constexpr int kIdentifyRun = -1;
using Pattern = std::vector<int>;

bool matches(const std::vector<std::uint8_t>& bytes, const Pattern& pattern) {
    std::size_t at = 0;
    for (const int item : pattern) {
        if (item == kIdentifyRun) {
            const std::size_t start = at;
            while (at < bytes.size() && bytes[at] == p::kIdentify) ++at;
            if (at == start) return false;
        } else if (at == bytes.size() || bytes[at++] != item) {
            return false;
        }
    }
    return at == bytes.size();
}

Pattern operator+(Pattern a, const Pattern& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A pass of the upload: the codeset's first `count` bytes.
Pattern pass(const sim::Memory& codeset, std::size_t count = p::kUploadBytes) {
    return Pattern(codeset.begin(), codeset.begin() + static_cast<std::ptrdiff_t>(count));
}

QStringList expectMessages(const Record& r, const Pattern& wanted, const QString& what) {
    if (matches(r.messages, wanted)) return {};
    return {QStringLiteral("received %1, not %2").arg(hex(r.messages), what)};
}

QStringList expectMessages(const Record& r, const std::vector<std::uint8_t>& wanted) {
    return expectMessages(r, Pattern(wanted.begin(), wanted.end()), hex(wanted));
}

// An upload that began on the line and completed nothing.
QStringList expectBegunNotCompleted(const Record& r) {
    QStringList problems;
    if (r.messages.empty()) problems << QStringLiteral("no byte reached the encoder");
    if (r.uploads != 0) problems << QStringLiteral("%1 uploads completed").arg(r.uploads);
    return problems;
}

// --upload first makes sure that the device answers, as the window's start-up does: a handshake
// and the release.
const Pattern kStartCheck{kIdentifyRun, p::kRelease};

// The upload after the start's check: the handshake, the 73 bytes in order, the handshake and
// the release.
Pattern confirmedUpload(const sim::Memory& codeset) {
    return Pattern{kIdentifyRun} + pass(codeset) + Pattern{kIdentifyRun, p::kRelease};
}

// One upload, its bytes as `wanted` says; the encoder then holds the codeset byte for byte.
QStringList expectUpload(const Record& r, const Pattern& wanted) {
    QStringList problems = expectMessages(
        r, wanted, QStringLiteral("the start's check and one upload of the codeset"));
    QStringList differences;
    for (std::size_t i = 0; i < r.memory.size(); ++i)
        if (r.memory[i] != r.codeset[i])
            differences << QStringLiteral("byte %1 is %2, not %3")
                               .arg(i + 1)
                               .arg(hex({r.memory[i]}), hex({r.codeset[i]}));
    if (!differences.isEmpty())
        problems << QStringLiteral(
                        "the encoder's memory differs from the codeset in %1 of its 73 "
                        "bytes: %2")
                        .arg(differences.size())
                        .arg(differences.mid(0, 3).join(QStringLiteral(", ")));
    if (r.uploads != 1) problems << QStringLiteral("%1 uploads completed, not 1").arg(r.uploads);
    return problems;
}

// The upload byte whose acknowledgement the "lost-ack" case loses.
constexpr std::size_t kLostAck = 5;

// The cases as the encoder sees them, by the names in Cases.h.
const std::map<std::string_view, HostCase> kHostCases{
    // The refused user's connection and --upload carry nothing; root's connection sends nothing.
    {"only-root", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    {"upload",
     {'A', "",
      [](const Record& r) { return expectUpload(r, kStartCheck + confirmedUpload(r.codeset)); }}},
    {"nothing-leaks",
     {'B', "",
      [](const Record& r) { return expectUpload(r, kStartCheck + confirmedUpload(r.codeset)); }}},
    // The acknowledgement of upload byte 5 of the first pass is lost: the pass ends there, the
    // device is released and identified again, and the second pass goes through.
    {"lost-ack",
     {'C', "ack=5",
      [](const Record& r) {
          return expectUpload(r, kStartCheck + Pattern{kIdentifyRun} + pass(r.codeset, kLostAck) +
                                     Pattern{p::kRelease} + confirmedUpload(r.codeset));
      }}},
    // A silent device hears the start's handshake and release, and nothing else.
    {"silent-device",
     {'A', "no-device",
      [](const Record& r) {
          return expectMessages(r, kStartCheck, QStringLiteral("identify bytes and a release"));
      }}},
    // Refused: nothing written.
    {"held-key", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    {"stopped-caller", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    // Keys typed at the console in the middle of the pass break no reply: one pass is enough.
    {"console-during-pass",
     {'D', "",
      [](const Record& r) { return expectUpload(r, kStartCheck + confirmedUpload(r.codeset)); },
      "q w e d b"}},
    // Stopped in the middle of its pass, the upload completes nothing; what it sends after it
    // was let go on ends with a release.
    {"stopped-upload",
     {'E', "",
      [](const Record& r) {
          QStringList problems;
          if (r.uploads != 0) problems << QStringLiteral("%1 uploads completed").arg(r.uploads);
          if (r.messages.empty() || r.messages.back() != p::kRelease)
              problems << QStringLiteral("received %1, which does not end with a release")
                              .arg(hex(r.messages));
          return problems;
      }}},
    {"keyboard-afterwards", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    {"lockdown", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},

    // The Debian boot step's cases.
    // The cabinet's unit ran at boot, before the first case: the one upload so far, of codeset A,
    // which the encoder now holds.
    {"cabinet-at-boot",
     {'A', "",
      [](const Record& r) {
          QStringList problems = expectMessages(r, {});
          if (r.uploadsBefore != 1)
              problems
                  << QStringLiteral("%1 uploads completed at boot, not 1").arg(r.uploadsBefore);
          if (r.memory != r.codeset)
              problems << QStringLiteral("the encoder does not hold codeset A");
          return problems;
      }}},
    {"active-upload",
     {'B', "",
      [](const Record& r) { return expectUpload(r, kStartCheck + confirmedUpload(r.codeset)); }}},
    // Refused: nothing written.
    {"ssh-refused", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    {"inactive-refused", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    {"outside-session-refused", {0, "", [](const Record& r) { return expectMessages(r, {}); }}},
    // An upload that began and was ended by a bound: bytes came, no upload completed.
    {"stop-all", {'C', "", [](const Record& r) { return expectBegunNotCompleted(r); }}},
    {"vt-switch", {'D', "", [](const Record& r) { return expectBegunNotCompleted(r); }}},
};

class Run : public QObject {
public:
    Run(sim::Options options, const QString& config, QStringList qemu, int timeLimitSeconds,
        std::span<const std::string_view> cases)
        : cases_(cases),
          base_(std::move(options)),
          codesets_(codeset_, desktop_),
          keys_(new QmpKeySink(qmp_, pump_)),
          encoder_(pump_, std::unique_ptr<sim::KeySink>(keys_), base_),
          qemuArguments_(std::move(qemu)) {
        codesets_.setConfigPath(QDir(config).absolutePath() + u'/');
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
            const std::size_t before = encoder_.received().size();
            encoder_.Out32(kDataPort, static_cast<std::uint16_t>(m.captured(1).toUInt()));
            while (receivedAt_.size() < encoder_.received().size())
                receivedAt_.push_back(started_.elapsed());
            // A case's faults last until the first release after an upload byte: they strike the
            // case's first upload pass.
            if (encoder_.received().size() > before) {
                const std::uint8_t message = encoder_.received().back();
                if (message == p::kRelease && uploadByteSeen_)
                    encoder_.options().faults = base_.faults;
                const bool uploadByte = message != p::kRelease && message != p::kIdentify;
                uploadByteSeen_ = uploadByteSeen_ || uploadByte;
                if (uploadByte && ++uploadBytes_ == kConsoleByte) typeConsole();
            }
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
        else if (line.startsWith(u"@down ") || line.startsWith(u"@up "))
            qmp_.key(line.section(u' ', 1, 1), line.startsWith(u"@down "));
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

    // The case's keys typed at the console, if it has any.
    void typeConsole() {
        const auto found = kHostCases.find(caseName_.toStdString());
        if (found == kHostCases.end() || !found->second.console) return;
        out(QStringLiteral("encoder: typing at the console: %1")
                .arg(QString::fromLatin1(found->second.console)));
        typeKeys(QString::fromLatin1(found->second.console).split(u' '));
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
        uploadsAtStart_ = encoder_.uploadsCompleted();
        uploadByteSeen_ = false;
        uploadBytes_ = 0;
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
            Record record{
                {received.begin() + static_cast<std::ptrdiff_t>(caseStart_), received.end()}};
            std::copy(encoder_.codes().begin(), encoder_.codes().end(), record.memory.begin());
            record.memory[p::kInputs] = encoder_.mode();
            record.uploads = encoder_.uploadsCompleted() - uploadsAtStart_;
            record.uploadsBefore = uploadsAtStart_;
            noteSpan(name);
            QString error;
            if (const char letter = found->second.letter; letter == 0)
                problems << found->second.check(record);
            else if (const std::optional<sim::Memory> codeset = uploadOf(letter, &error))
                problems << found->second.check((record.codeset = *codeset, record));
            else
                problems << error;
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

    // How long the case's upload held the line, as seen from here: from the first byte after the
    // start's check (its release) to the case's last byte, and the longest wait between two of
    // those bytes. The exchange that carries them is longer by at most the time to its first byte
    // and the end bound after its last; the port's idle bound is measured against the longest wait.
    void noteSpan(const QString& name) const {
        const auto& received = encoder_.received();
        std::size_t first = caseStart_;
        while (first < received.size() && received[first] != p::kRelease) ++first;
        if (++first >= received.size()) return;
        qint64 longestWait = 0;
        for (std::size_t i = first + 1; i < received.size(); ++i)
            longestWait = std::max(longestWait, receivedAt_[i] - receivedAt_[i - 1]);
        out(QStringLiteral("encoder: %1: the upload's %2 bytes after the start's check spanned %3 "
                           "ms, at most %4 ms between two")
                .arg(name)
                .arg(received.size() - first)
                .arg(receivedAt_[received.size() - 1] - receivedAt_[first])
                .arg(longestWait));
    }

    // The 73 bytes that an upload of the codeset `letter` sends: its 72 key position numbers and
    // the mode byte of custom mode, which the uploader sends where no settings file says
    // otherwise.
    std::optional<sim::Memory> uploadOf(char letter, QString* error) const {
        const CodesetRead read = codesets_.ReadCodeset(QChar::fromLatin1(letter));
        if (!read.codeset) {
            *error = read.problem;
            return std::nullopt;
        }
        sim::Memory memory{};
        for (std::size_t i = 0; i < p::kInputs; ++i)
            memory[i] = static_cast<std::uint8_t>(read.codeset->KeyPos[i]);
        memory[p::kInputs] = 1;
        return memory;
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
        const QString wanted = QStringLiteral("%1 passed, 0 failed").arg(cases_.size());
        if (result_.isEmpty())
            problems_ << QStringLiteral("the guest wrote no result line");
        else if (result_ != wanted)
            problems_ << QStringLiteral("the guest's result: %1").arg(result_);
        for (std::string_view name : cases_) {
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

    std::span<const std::string_view> cases_;  // the cases that the guest runs, in order
    QTemporaryDir dir_;
    sim::Options base_;
    // Reading codesets says nothing to anyone here: their problems are handed back.
    SilentDesktop desktop_;
    Codeset codeset_;
    CodesetStore codesets_;  // the codesets that the guest uploads, as the host has them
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
    std::vector<qint64> receivedAt_;  // when each message byte arrived, in ms from QEMU's start
    int uploadsAtStart_ = 0;
    bool uploadByteSeen_ = false;
    std::size_t uploadBytes_ = 0;  // upload bytes received in the case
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
            "usage: pallix-qemu-encoder [--config FOLDER] [--time-limit SECONDS] [--cases debian] "
            "-- QEMU [ARGUMENTS...]\n",
            stderr);
        return 2;
    };
    int timeLimit = 150;
    QString config = QStringLiteral("config");
    std::span<const std::string_view> cases = pallix::qemu::kCases;
    while (!arguments.isEmpty() && arguments.first() != u"--") {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty()) return usage();
        if (option == u"--config")
            config = arguments.takeFirst();
        else if (option == u"--time-limit")
            timeLimit = arguments.takeFirst().toInt();
        else if (option == u"--cases" && arguments.first() == u"debian")
            cases = (arguments.removeFirst(), pallix::qemu::kDebianCases);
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
    Run run(options, config, arguments, timeLimit, cases);
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    return app.exec();
}

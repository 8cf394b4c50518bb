#include <sys/prctl.h>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <set>
#include <vector>

#include "KeySink.h"
#include "KeyTable.h"

namespace pallix::sim {

namespace {

// How long key events gather before a typing run starts: a reply's keys then go in one run.
constexpr int kGatherMs = 10;
// A run that ends with keys down sleeps this long, holding them, unless a later key event ends
// it first. The compositor releases a virtual keyboard's keys when its program ends.
constexpr int kHoldMs = 2'000'000;

// Every wtype ends with the program, however the program ends.
void endWithTheProgram(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Each typing run is one wtype process with its key events as arguments (-P to press, -p to
// release a keysym). Runs never overlap, so keys arrive in the order they were typed; events that
// come while one runs wait for the next.
//
// Like the keyboard line, the simulated encoder stays plugged in between runs: one more wtype
// keeps a virtual keyboard of its own, typing nothing. Without it, a compositor with no other
// keyboard would take the keyboard from its windows after each run and give it back at the next,
// and a window catching up with that can miss the first keys.
class WaylandKeySink : public KeySink {
public:
    explicit WaylandKeySink(QString program) : program_(std::move(program)) {
        gather_.setSingleShot(true);
        gather_.setInterval(kGatherMs);
        QObject::connect(&gather_, &QTimer::timeout, [this] { start(); });
        keeper_.setProgram(program_);
        keeper_.setArguments({QStringLiteral("-s"), QString::number(kHoldMs)});
        keeper_.setStandardInputFile(QProcess::nullDevice());
        keeper_.setStandardOutputFile(QProcess::nullDevice());
        endWithTheProgram(keeper_);
        // A keeper that fails (a compositor without a virtual keyboard for it, say) is not
        // started again: its reason is the simulated encoder's.
        QObject::connect(&keeper_, &QProcess::finished,
                         [this](int code, QProcess::ExitStatus status) {
                             if (status == QProcess::NormalExit && code == 0) {
                                 keeper_.start();
                                 return;
                             }
                             tell(QString::fromLocal8Bit(keeper_.readAllStandardError()));
                         });
        QObject::connect(&keeper_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) tell(keeper_.errorString());
        });
        keeper_.start();
    }

    ~WaylandKeySink() override {
        for (QProcess* process : {&keeper_, run_}) {
            if (!process) continue;
            // The compositor releases its keys as it ends.
            process->disconnect();
            process->kill();
            process->waitForFinished(1000);
        }
        delete run_;
    }

    void key(int position, bool down) override {
        const auto simKey = keyAtPosition(position);
        if (!simKey) return;
        const QString keysym = QStringLiteral("0x%1").arg(simKey->keysym, 0, 16);
        // A key goes down once and up once: a repeated event changes nothing.
        if (down == down_.contains(keysym)) return;
        if (down)
            down_.insert(keysym);
        else
            down_.erase(keysym);
        queue_.push_back({keysym, down});
        if (run_) {
            // A run that only holds keys ends now; the next run presses again what stays down.
            if (holding_ && !ending_) {
                ending_ = true;
                run_->terminate();
            }
        } else if (!gather_.isActive()) {
            gather_.start();
        }
    }

private:
    struct Event {
        QString keysym;
        bool down;
    };

    void start() {
        if (run_ || queue_.empty()) return;
        // No key is down in the compositor between runs: the keys that the previous run held,
        // and that the queue does not release, are pressed again first.
        QStringList arguments;
        std::vector<Event> events;
        std::set<QString> releasedByEnd = heldBefore_;
        for (const Event& event : queue_) {
            if (!event.down && releasedByEnd.erase(event.keysym)) continue;
            events.push_back(event);
        }
        for (const QString& keysym : releasedByEnd) arguments << QStringLiteral("-P") << keysym;
        for (const Event& event : events)
            arguments << (event.down ? QStringLiteral("-P") : QStringLiteral("-p")) << event.keysym;
        queue_.clear();
        holding_ = !down_.empty();
        heldBefore_ = down_;
        if (holding_) arguments << QStringLiteral("-s") << QString::number(kHoldMs);
        if (arguments.isEmpty()) return;

        run_ = new QProcess;
        run_->setProgram(program_);
        run_->setArguments(arguments);
        run_->setStandardInputFile(QProcess::nullDevice());
        run_->setProcessChannelMode(QProcess::SeparateChannels);
        endWithTheProgram(*run_);
        QObject::connect(run_, &QProcess::finished,
                         [this](int code, QProcess::ExitStatus status) { finished(code, status); });
        QObject::connect(run_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) finished(-1, QProcess::CrashExit);
        });
        run_->start();
    }

    void finished(int code, QProcess::ExitStatus status) {
        QProcess* run = run_;
        run_ = nullptr;
        const bool ended = ending_;
        holding_ = ending_ = false;
        if (!ended && (status != QProcess::NormalExit || code != 0))
            tell(run->error() == QProcess::FailedToStart
                     ? run->errorString()
                     : QString::fromLocal8Bit(run->readAllStandardError()));
        run->deleteLater();
        start();
    }

    // Says once, on standard error and to whoever listens, why the keys do not arrive.
    void tell(const QString& reason) {
        if (told_) return;
        told_ = true;
        const QString message =
            QStringLiteral("The simulated encoder could not type through %1: %2")
                .arg(program_, reason.trimmed());
        std::fprintf(stderr, "%s\n", qPrintable(message));
        if (onProblem) onProblem(message);
    }

    QString program_;
    QProcess keeper_;  // the virtual keyboard kept between runs
    QTimer gather_;
    std::vector<Event> queue_;      // key events not yet given to a run
    std::set<QString> down_;        // keys down after every event so far
    std::set<QString> heldBefore_;  // keys down at the end of the last run's events
    QProcess* run_ = nullptr;       // the typing run under way
    bool holding_ = false;          // it ends with keys down, which it holds until ended
    bool ending_ = false;           // it has been told to end
    bool told_ = false;             // a failure is reported once
};

}  // namespace

std::unique_ptr<KeySink> makeWaylandKeySink(const QString& program) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return nullptr;
    const QString found =
        program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) return nullptr;
    return std::make_unique<WaylandKeySink>(found);
}

}  // namespace pallix::sim

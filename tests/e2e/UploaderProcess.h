#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

#include "QtPrinters.h"

namespace pallix::test {

// The real executable, started on the X server of the test (tests/e2e/with-xvfb.sh) against the
// simulated encoder typing through XTest, with a temporary folder of its own for the simulator's
// log, the user's configuration folder (xdg/) and runtime folder (runtime/).
class UploaderProcess {
public:
    // The built program, copied with a config/ folder into the temporary folder: portable.
    UploaderProcess();
    // An installed program, started where it lies; the user's data folder ($XDG_DATA_HOME) is
    // data/ in the temporary folder, and the program's folder data/pallix-uploader.
    struct Installed {
        QString program;
    };
    explicit UploaderProcess(const Installed& installed);
    ~UploaderProcess();

    QString workFolder() const { return dir_.path(); }
    QString program() const { return program_; }
    // The program's folder, holding config/ and the settings file.
    QString folder() const { return folder_; }
    QString configPath() const { return folder_ + QStringLiteral("/config/"); }
    QString logPath() const { return dir_.path() + QStringLiteral("/sim.log"); }
    QString runtimeFolder() const { return dir_.path() + QStringLiteral("/runtime"); }
    QProcessEnvironment& environment() { return env_; }

    // Starts the program; through `launcher`, when one is given: a command that is handed the
    // program and its arguments after its own and runs it in its own process (sh -c '... exec
    // "$0" "$@"'), so that the program keeps the process id that the launcher had.
    void start(const QStringList& arguments = {}, const QStringList& launcher = {});
    qint64 processId() const { return process_.processId(); }
    // The simulator's log, one entry per line.
    QStringList log() const;
    // Waits until the log holds `lines` in this order as its last entries, or the time is up.
    bool waitForLogEnding(const QStringList& lines, std::chrono::milliseconds limit);
    bool waitForLog(const std::function<bool(const QStringList&)>& done,
                    std::chrono::milliseconds limit);
    // The main window's X id, found by its title.
    QString windowId(const QString& title = QStringLiteral("Pallix Uploader 3.0"));
    // A click of a mouse button (1 left, 3 right) at a point of the main window's client area.
    void click(int x, int y, int button = 1);
    bool waitForExit(std::chrono::milliseconds limit);
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }

private:
    void setUpEnvironment();

    QTemporaryDir dir_;
    QString program_;
    QString folder_;
    QProcessEnvironment env_;
    QProcess process_;
};

// A file's bytes; empty when it cannot be read.
QByteArray contents(const QString& path);
// The key position numbers of a codeset file: the number in front of the comma on lines 3 to 74.
QList<int> keyPositions(const QString& path);
// The simulator's log line for a received message byte.
QString rx(int byte);
// What the device's log holds of an upload of a codeset file started from the window, in custom
// mode: the handshake, each code answered "1", the mode byte answered "ok", and the closing
// handshake and release.
QStringList uploadFromWindow(const QString& codesetFile);
// What the device's log holds of an automatic upload of a codeset file after start-up's
// handshake: each code answered "1", the mode byte answered "ok", the upload's closing handshake
// and release, and the automatic upload's own release.
QStringList autoUploadAfterHandshake(const QString& codesetFile);
// The log without the passes that an upload repeats: on a loaded machine an acknowledgement can
// come too late, and the upload then releases the device, shakes hands again and starts the pass
// over, as it does on a real line. Such a pass (after a handshake's answer: the codes answered so
// far, perhaps one unanswered, the release and the new handshake) is left out.
QStringList withoutRepeatedPasses(const QStringList& log);

// Polls `done` until it holds or the time is up; whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Runs a command to its end; returns its standard output.
QString run(const QString& program, const QStringList& arguments);

}  // namespace pallix::test

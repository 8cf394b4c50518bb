/*
 * Runs the uploader in a temporary folder of its own and reads what the simulated encoder logs.
 * UploaderProcess either copies the built program beside a copy of the shipped config/ folder, or
 * points at an installed program whose data folder sits under an XDG_DATA_HOME in that temporary
 * folder. Either way, the environment sends the program to the simulator, the shared log file and
 * private XDG folders. Tests adjust environment() before start(), because start() applies env_ on
 * each call. The free functions build expected logs from codeset files and fold retried passes out
 * of real logs, so the two can be compared.
 */
#include "UploaderProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace pallix::test {

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QList<int> keyPositions(const QString& path) {
    QList<int> codes;
    const QList<QByteArray> lines = contents(path).split('\n');
    for (qsizetype line = 2; line < 74 && line < lines.size(); ++line)
        codes << lines[line].left(lines[line].indexOf(',')).toInt();
    return codes;
}

// Two upper-case hex digits, as the simulator logs them: 10 gives "rx 0A" and 255 gives "rx FF".
QString rx(int byte) {
    return QStringLiteral("rx ") + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
}

// Handshake, each key acknowledged with "tx 1", mode byte 1, a final handshake and the release.
// With 72 keys this makes 2 + 144 + 6 = 152 lines, the 2 + 2 * 73 + 4 that the tests wait for.
QStringList uploadFromWindow(const QString& codesetFile) {
    QStringList log{"rx FF", "tx pxl"};
    for (int code : keyPositions(codesetFile)) log << rx(code) << QStringLiteral("tx 1");
    return log << QStringList{"rx 01", "tx ok", "rx FF", "tx pxl", "rx FE", "tx ok"};
}

// The leading handshake is dropped because it belongs to start-up's log. The automatic upload then
// adds a release of its own.
QStringList autoUploadAfterHandshake(const QString& codesetFile) {
    return uploadFromWindow(codesetFile).mid(2) << QStringList{"rx FE", "tx ok"};
}

// Checks before sleeping, so a condition that already holds returns at once. The limit is tested
// only after a failed check.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Output is trimmed, so an id list has no trailing empty line.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The initializers read dir_, so dir_ must be declared before program_ and folder_.
UploaderProcess::UploaderProcess()
    : program_(dir_.path() + QStringLiteral("/pallix-uploader")), folder_(dir_.path()) {
    // The program runs from any folder that holds it and a config/ folder.
    QFile::copy(QStringLiteral(PALLIX_UPLOADER_EXE), program_);
    // configPath() ends in a separator, because file names are appended to it directly.
    QDir().mkpath(configPath());
    const QDir shipped(QStringLiteral(PALLIX_SHIPPED_CONFIG));
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), configPath() + name);
    setUpEnvironment();
}

// The data folder is not made here, so a test can check that the program creates it.
UploaderProcess::UploaderProcess(const Installed& installed)
    : program_(installed.program), folder_(dir_.path() + QStringLiteral("/data/pallix-uploader")) {
    setUpEnvironment();
    // This must come after setUpEnvironment(), which replaces env_ with the system environment.
    env_.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path() + QStringLiteral("/data"));
}

void UploaderProcess::setUpEnvironment() {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("PALLIX_PORT"), QStringLiteral("simulator"));
    env_.insert(QStringLiteral("PALLIX_SIM_TYPING"), QStringLiteral("xtest"));
    env_.insert(QStringLiteral("PALLIX_SIM_LOG"), logPath());
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/xdg"));
    // A runtime folder of its own, so that the uploaders of other tests running at the same time
    // never count as this user's running uploader.
    QDir().mkpath(runtimeFolder());
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtimeFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

UploaderProcess::~UploaderProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void UploaderProcess::start(const QStringList& arguments, const QStringList& launcher) {
    process_.setProcessEnvironment(env_);
    process_.setWorkingDirectory(dir_.path());
    if (launcher.isEmpty())
        process_.start(program_, arguments);
    else
        process_.start(launcher.front(), launcher.mid(1) + QStringList{program_} + arguments);
    process_.waitForStarted(10000);
}

// After a kept handshake, drops a pass that ended early and was retried. For example, after "tx
// pxl", the run "rx 1B", "tx 1", "rx 2C", "rx FE", "tx ok", "rx FF", "tx pxl" is skipped through
// its last full handshake, so the retry follows the first handshake. Lone "rx FF" lines before
// that handshake go too.
QStringList withoutRepeatedPasses(const QStringList& log) {
    const auto at = [&](qsizetype i) { return i < log.size() ? log[i] : QString(); };
    QStringList kept;
    for (qsizetype i = 0; i < log.size();) {
        if (!kept.isEmpty() && kept.last() == QStringLiteral("tx pxl")) {
            qsizetype j = i;
            while (at(j).startsWith(QStringLiteral("rx ")) && at(j + 1) == QStringLiteral("tx 1"))
                j += 2;
            if (at(j).startsWith(QStringLiteral("rx ")) && at(j + 1) == QStringLiteral("rx FE"))
                ++j;
            if (j > i && at(j) == QStringLiteral("rx FE") && at(j + 1) == QStringLiteral("tx ok")) {
                qsizetype k = j + 2;
                qsizetype handshake = k;
                while (at(k) == QStringLiteral("rx FF")) {
                    ++k;
                    if (at(k) == QStringLiteral("tx pxl")) handshake = ++k;
                }
                if (handshake > j + 2) {
                    i = handshake;
                    continue;
                }
            }
        }
        kept << log[i++];
    }
    return kept;
}

QStringList UploaderProcess::log() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool UploaderProcess::waitForLog(const std::function<bool(const QStringList&)>& done,
                                 std::chrono::milliseconds limit) {
    return waitFor([&] { return done(log()); }, limit);
}

bool UploaderProcess::waitForLogEnding(const QStringList& lines, std::chrono::milliseconds limit) {
    return waitForLog(
        [&](const QStringList& log) {
            // The size check keeps mid() from a negative start.
            return log.size() >= lines.size() && log.mid(log.size() - lines.size()) == lines;
        },
        limit);
}

// --sync makes xdotool wait until a window with exactly this title is visible. Only the first id
// is kept.
QString UploaderProcess::windowId(const QString& title) {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)})
        .split(u'\n')
        .value(0);
}

// The window is looked up again for each click, so x and y are relative to its current top-left
// corner.
void UploaderProcess::click(int x, int y, int button) {
    const QString id = windowId();
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                                    QString::number(x), QString::number(y)});
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)});
}

// QProcess returns false here once the process has already been waited for.
bool UploaderProcess::waitForExit(std::chrono::milliseconds limit) {
    return process_.waitForFinished(static_cast<int>(limit.count()));
}

}  // namespace pallix::test

/*
 * Helpers that run external tools for the desktop-entry tests. They read an entry's Exec arguments
 * through execArgumentsOf, run desktop-file-validate on it, start the argument recorder directly,
 * and launch the entry with gio. Both runners pass the record file's path in PALLIX_ARGV_RECORD
 * and read back its arguments, which are separated by zero bytes.
 */
#include "DesktopLaunch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace pallix::test {
namespace {

// Each argument ends with a zero byte. Chopping the last one stops split from adding an empty
// final element: "p\0\0x\0" becomes ["p", "", "x"]. An unreadable file gives an empty list, not
// nothing.
QStringList readRecord(const QString& recordFile) {
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0')) bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0')) arguments << QString::fromUtf8(part);
    return arguments;
}

}  // namespace

std::optional<QStringList> execArguments(const QString& entryFile, QString* problem) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem) *problem = QStringLiteral("cannot read ") + entryFile;
        return {};
    }
    return execArgumentsOf(QString::fromUtf8(file.readAll()), problem);
}

Validation validateEntry(const QString& entryFile) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A default Validation has `ran` false, which tells the caller the tool is missing.
    if (validator.isEmpty()) return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {entryFile});
    if (!process.waitForFinished(-1)) return {};
    const QString output = QString::fromUtf8(process.readAll());
    // The entry counts as valid only on a normal exit with code 0; the output holds stdout and
    // stderr merged.
    return {true, process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

std::optional<QStringList> runRecorded(const QStringList& argv, const QString& recordFile) {
    // Removing the old record keeps a previous case's record from being read as this one's.
    QFile::remove(recordFile);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PALLIX_ARGV_RECORD"), recordFile);
    process.setProcessEnvironment(environment);
    process.start(argv.front(), argv.mid(1));
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
    return readRecord(recordFile);
}

std::optional<QStringList> launchWithGio(const QString& entryFile, const QString& recordFile,
                                         bool* ran) {
    *ran = false;
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) return {};
    QFile::remove(recordFile);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PALLIX_ARGV_RECORD"), recordFile);
    process.setProcessEnvironment(environment);
    process.start(gio, {QStringLiteral("launch"), entryFile});
    // `ran` turns true once gio has finished, even when gio then reports failure.
    if (!process.waitForFinished(-1)) return {};
    *ran = true;
    if (process.exitCode() != 0) return {};
    // gio leaves the started program running on its own; its record appears when it is done.
    if (!QTest::qWaitFor([&] { return QFile::exists(recordFile); }, 60000)) return {};
    return readRecord(recordFile);
}

}  // namespace pallix::test

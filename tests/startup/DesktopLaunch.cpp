#include "DesktopLaunch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace pallix::test {
namespace {

const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

bool fail(QString* problem, const QString& why) {
    if (problem) *problem = why;
    return false;
}

// The Exec value of the [Desktop Entry] group, still escaped.
std::optional<QString> rawExec(const QString& entryFile, QString* problem) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(problem, QStringLiteral("cannot read ") + entryFile);
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QString group;
    for (const QString& line : lines) {
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        if (group != QStringLiteral("[Desktop Entry]")) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != QStringLiteral("Exec")) continue;
        QString value = line.mid(equals + 1);
        while (value.startsWith(u' ')) value.remove(0, 1);
        return value;
    }
    fail(problem, QStringLiteral("no Exec line"));
    return {};
}

QString unescapeString(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            text += u' ';
        else if (next == u'n')
            text += u'\n';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else if (next == u'\\')
            text += u'\\';
        else
            text += QString{u'\\', next};
    }
    return text;
}

bool expandFieldCodes(QString& argument, QString* problem) {
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != u'%') {
            expanded += argument[i];
            continue;
        }
        if (i + 1 < argument.size() && argument[i + 1] == u'%') {
            expanded += u'%';
            ++i;
            continue;
        }
        return fail(problem, QStringLiteral("field code in ") + argument);
    }
    argument = expanded;
    return true;
}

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
    const std::optional<QString> raw = rawExec(entryFile, problem);
    if (!raw) return {};
    const QString line = unescapeString(*raw);
    const auto refuse = [problem](const QString& why) -> std::optional<QStringList> {
        fail(problem, why);
        return std::nullopt;
    };
    QStringList arguments;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u' ') {
            ++i;
            continue;
        }
        QString argument;
        if (line[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const QChar c = line[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c == u'\\' && i < line.size() && QStringLiteral("\"`$\\").contains(line[i])) {
                    argument += line[i++];
                    continue;
                }
                if (c == u'\\' || c == u'`' || c == u'$')
                    return refuse(QStringLiteral("unescaped ") + c);
                argument += c;
            }
            if (!closed) return refuse(QStringLiteral("unclosed quote"));
            if (i < line.size() && line[i] != u' ')
                return refuse(QStringLiteral("text after a quote"));
        } else {
            while (i < line.size() && line[i] != u' ') {
                if (kReserved.contains(line[i]))
                    return refuse(QStringLiteral("unquoted reserved ") + line[i]);
                argument += line[i++];
            }
        }
        if (!expandFieldCodes(argument, problem)) return {};
        arguments << argument;
    }
    if (arguments.isEmpty()) return refuse(QStringLiteral("empty Exec"));
    if (arguments.front().contains(u'=')) return refuse(QStringLiteral("program holds ="));
    return arguments;
}

Validation validateEntry(const QString& entryFile) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {entryFile});
    if (!process.waitForFinished(-1)) return {};
    const QString output = QString::fromUtf8(process.readAll());
    return {true, process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

std::optional<QStringList> runRecorded(const QStringList& argv, const QString& recordFile) {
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
    if (!process.waitForFinished(-1)) return {};
    *ran = true;
    if (process.exitCode() != 0) return {};
    // gio leaves the started program running on its own; its record appears when it is done.
    if (!QTest::qWaitFor([&] { return QFile::exists(recordFile); }, 60000)) return {};
    return readRecord(recordFile);
}

}  // namespace pallix::test

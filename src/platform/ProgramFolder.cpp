/*
 * Reads the user's data folder from the environment and passes it, with the executable's folder,
 * to chooseProgramFolder.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pallix {

QString userDataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
    const QString home = qEnvironmentVariable("HOME");
    // An unset HOME is empty, which is not absolute, so no relative path to .local/share is built.
    if (!QDir::isAbsolutePath(home) || !QFileInfo(home).isDir()) return {};
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

ProgramLayout runningProgramFolder() {
    return chooseProgramFolder(QCoreApplication::applicationDirPath(), userDataHome());
}

}  // namespace pallix

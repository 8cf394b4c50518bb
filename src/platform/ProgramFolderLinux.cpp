#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "ProgramFolder.h"

// The folder of the shipped codesets' config/ folder, relative to the installed executable's
// folder (set by the build from the install layout, e.g. "../share/pallix-uploader").
#ifndef PALLIX_SHIPPED_FROM_BINDIR
#error "PALLIX_SHIPPED_FROM_BINDIR must name the shipped data folder relative to the executable"
#endif

namespace pallix {

namespace {

const QString kDataFolderName = QStringLiteral("pallix-uploader");

// Copies each shipped file that the user's config folder lacks; returns the names that could not
// be copied. A name that is taken, even by a dangling link, is left alone.
QStringList seed(const QDir& shipped, const QDir& config) {
    QStringList failed;
    for (const QString& name : shipped.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QFileInfo target(config.filePath(name));
        if (target.exists() || target.isSymLink()) continue;
        if (!QFile::copy(shipped.filePath(name), target.filePath())) {
            failed << name;
            continue;
        }
        // The user's copy is the user's to change, whatever the shipped file's rights.
        QFile::setPermissions(target.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup |
                                                     QFileDevice::ReadOther);
    }
    return failed;
}

QString problemText(const QString& folder, const QString& reason) {
    return QStringLiteral(
               "The uploader keeps your codesets and settings in the folder %1, but %2.\n"
               "The codesets that come with the uploader are used as they are, and changes to "
               "them and to the modes cannot be saved. Make sure that this folder can be made "
               "and written to, then start the uploader again.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

}  // namespace

ProgramLayout chooseProgramFolder(const QString& executableDir, const QString& userDataHome) {
    const QDir beside(executableDir);
    if (QFileInfo(beside.filePath(QStringLiteral("config"))).isDir())
        return {executableDir, false, {}};

    const QString shippedFolder =
        QDir::cleanPath(beside.filePath(QStringLiteral(PALLIX_SHIPPED_FROM_BINDIR)));
    const QDir shipped(shippedFolder + QStringLiteral("/config"));
    if (userDataHome.isEmpty() || QDir::isRelativePath(userDataHome)) {
        return {shippedFolder, true,
                QStringLiteral("The uploader keeps your codesets and settings in your data folder, "
                               "but none is set: neither XDG_DATA_HOME nor HOME names an absolute "
                               "folder.\nThe codesets that come with the uploader are used as they "
                               "are, and changes to them and to the modes cannot be saved. Set "
                               "HOME, then start the uploader again.")};
    }
    const QString dataFolder = QDir(userDataHome).filePath(kDataFolderName);
    const QDir config(dataFolder + QStringLiteral("/config"));

    QString reason;
    if (!QDir().mkpath(config.path())) {
        reason = QStringLiteral("it could not be made");
    } else if (!QFileInfo(dataFolder).isWritable() || !QFileInfo(config.path()).isWritable()) {
        reason = QStringLiteral("it cannot be written to");
    } else if (const QStringList failed = seed(shipped, config); !failed.isEmpty()) {
        reason = QStringLiteral("these codeset files could not be copied into it: %1")
                     .arg(failed.join(QStringLiteral(", ")));
    }
    if (reason.isEmpty()) return {dataFolder, true, {}};
    // Without a config folder of the user's, the shipped codesets are read where they lie.
    const QString folder = QFileInfo(config.path()).isDir() ? dataFolder : shippedFolder;
    return {folder, true, problemText(dataFolder, reason)};
}

}  // namespace pallix

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "ProgramFolder.h"
#include "RegularFile.h"

// The shipped codesets' folder (which holds them in its config/ folder), relative to the installed
// executable's folder (set by the build from the install layout, e.g.
// "../share/pallix-uploader/shipped").
#ifndef PALLIX_SHIPPED_FROM_BINDIR
#error \
    "PALLIX_SHIPPED_FROM_BINDIR must name the shipped codesets' folder relative to the executable"
#endif

namespace pallix {

namespace {

const QString kDataFolderName = QStringLiteral("pallix-uploader");

// A shipped codeset file is read to this bound (a codeset file takes some kilobytes).
constexpr qint64 kShippedFileLimit = 1 << 20;

// Makes the folder `path` and every missing folder above it, each for the user alone (0700), as
// the XDG rules ask. A folder that another start of the program makes meanwhile counts as made.
bool makeFolders(const QString& path) {
    QStringList missing;
    for (QString folder = QDir::cleanPath(path); !QFileInfo(folder).isDir();
         folder = QFileInfo(folder).path())
        missing.prepend(folder);
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, own) && !QFileInfo(folder).isDir()) return false;
    return true;
}

// What seeding the user's config folder left undone.
struct Seeding {
    QStringList notCopied;   // shipped files that could not be written into the user's folder
    QString shippedProblem;  // why shipped files could not be read, or empty
};

// Copies each shipped file that the user's config folder lacks. A name that is taken, even by a
// link that leads nowhere, is left alone, and so is one that another start of the program takes
// while this one copies: either way the user has a file of that name.
Seeding seed(const QString& shippedFolder, const QDir& config) {
    Seeding result;
    const QDir shipped(shippedFolder);
    const QFileInfo folder(shipped.path());
    if (!folder.isDir()) return {{}, QStringLiteral("that folder does not exist")};
    if (!folder.isReadable() || !folder.isExecutable())
        return {{}, QStringLiteral("that folder cannot be read")};
    QStringList unreadable;
    for (const QString& name : shipped.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString target = config.filePath(name);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        const FileRead file = readRegularFile(shipped.filePath(name), kShippedFileLimit);
        if (file.state != FileRead::State::Read) {
            unreadable << QStringLiteral("%1 (%2)").arg(name, file.state == FileRead::State::Missing
                                                                  ? qt_error_string(ENOENT)
                                                                  : file.reason);
            continue;
        }
        const FileWrite written = writeNewFile(target, file.bytes);
        if (written.state == FileWrite::State::Failed)
            result.notCopied << QStringLiteral("%1 (%2)").arg(name, written.reason);
    }
    if (!unreadable.isEmpty())
        result.shippedProblem = QStringLiteral("these files in it cannot be read: %1")
                                    .arg(unreadable.join(QStringLiteral(", ")));
    return result;
}

QString problemText(const QString& folder, const QString& reason) {
    return QStringLiteral(
               "The uploader keeps your codesets and settings in the folder %1, but %2.\n"
               "The codesets that come with the uploader are used as they are, and changes to "
               "them and to the modes cannot be saved. Make sure that this folder can be made "
               "and written to, then start the uploader again.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

QString shippedProblemText(const QString& shippedConfig, const QString& reason,
                           const QString& userConfig) {
    return QStringLiteral(
               "The codesets that come with the uploader belong in the folder %1, but %2.\n"
               "The codesets that your folder %3 lacks cannot be loaded. Install the uploader "
               "again (or copy it together with a config folder holding the codesets), then start "
               "it again.")
        .arg(QDir::toNativeSeparators(shippedConfig), reason, QDir::toNativeSeparators(userConfig));
}

}  // namespace

ProgramLayout chooseProgramFolder(const QString& executableDir, const QString& userDataHome) {
    const QDir beside(executableDir);
    if (QFileInfo(beside.filePath(QStringLiteral("config"))).isDir())
        return {executableDir, false, {}};

    const QString shippedFolder =
        QDir::cleanPath(beside.filePath(QStringLiteral(PALLIX_SHIPPED_FROM_BINDIR)));
    const QString shippedConfig = shippedFolder + QStringLiteral("/config");
    if (userDataHome.isEmpty() || QDir::isRelativePath(userDataHome)) {
        return {shippedFolder, true,
                QStringLiteral("The uploader keeps your codesets and settings in your data folder, "
                               "but there is none: XDG_DATA_HOME names no absolute folder, and "
                               "HOME no existing one.\nThe codesets that come with the uploader "
                               "are used as they are, and changes to them and to the modes cannot "
                               "be saved. Set HOME, then start the uploader again.")};
    }
    const QString dataFolder = QDir(userDataHome).filePath(kDataFolderName);
    const QDir config(dataFolder + QStringLiteral("/config"));

    QString reason;
    Seeding seeding;
    if (!makeFolders(config.path())) {
        reason = QStringLiteral("it could not be made");
    } else if (!QFileInfo(dataFolder).isWritable() || !QFileInfo(config.path()).isWritable()) {
        reason = QStringLiteral("it cannot be written to");
    } else {
        seeding = seed(shippedConfig, config);
        if (!seeding.notCopied.isEmpty())
            reason = QStringLiteral("these codeset files could not be copied into it: %1")
                         .arg(seeding.notCopied.join(QStringLiteral(", ")));
    }
    QStringList problems;
    if (!reason.isEmpty()) problems << problemText(dataFolder, reason);
    if (!seeding.shippedProblem.isEmpty())
        problems << shippedProblemText(shippedConfig, seeding.shippedProblem, config.path());
    // Without a config folder of the user's, the shipped codesets are read where they lie.
    const bool usable = reason.isEmpty() || QFileInfo(config.path()).isDir();
    return {usable ? dataFolder : shippedFolder, true, problems.join(QStringLiteral("\n\n"))};
}

}  // namespace pallix

/*
 * Builds the sorted list of paths an install should put under its prefix, lists the files actually
 * found under a folder in the same relative, sorted form, and runs an outside program to its end
 * with its output captured. Because both lists are sorted the same way, tests compare them with
 * plain equality.
 */
#include "InstalledFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace pallix::test {

// The port service's seven files join the list only when PALLIX_HAS_PORT_HELPER is nonzero.
QStringList expectedInstalledFiles() {
    const QString bin = QStringLiteral(PALLIX_INSTALL_BINDIR);
    const QString data = QStringLiteral(PALLIX_INSTALL_DATADIR);
    QStringList files{bin + QStringLiteral("/pallix-uploader"),
                      data + QStringLiteral("/applications/example.pallix.Uploader.desktop"),
                      data + QStringLiteral("/metainfo/example.pallix.Uploader.metainfo.xml"),
                      QStringLiteral(PALLIX_INSTALL_MANDIR "/man1/pallix-uploader.1.gz"),
                      QStringLiteral(PALLIX_INSTALL_DOCDIR "/changelog.gz"),
                      QStringLiteral(PALLIX_INSTALL_DOCDIR "/copyright")};
    // The port service, its systemd units, its account and lock file, and polkit's action and
    // rule for it.
    if (PALLIX_HAS_PORT_HELPER)
        files << QStringLiteral(PALLIX_INSTALL_LIBEXECDIR "/pallix-uploader/pallix-port")
              << QStringLiteral("lib/systemd/system/pallix-port.socket")
              << QStringLiteral("lib/systemd/system/pallix-port@.service")
              << QStringLiteral("lib/sysusers.d/pallix-port.conf")
              << QStringLiteral("lib/tmpfiles.d/pallix-port.conf")
              << data + QStringLiteral("/polkit-1/actions/org.pallix.uploader.policy")
              << data + QStringLiteral("/polkit-1/rules.d/50-pallix-uploader.rules");
    // One PNG per theme size; %2 is filled twice, so 48 gives 48x48.
    for (const int size : {32, 48, 64, 128, 256})
        files << QStringLiteral("%1/icons/hicolor/%2x%2/apps/example.pallix.Uploader.png")
                     .arg(data)
                     .arg(size);
    // Fifteen codesets, A through O, both ends included.
    for (char letter = 'A'; letter <= 'O'; ++letter)
        files << QStringLiteral("%1/pallix-uploader/shipped/config/%2.pxz")
                     .arg(data)
                     .arg(QChar(letter));
    // Sorting makes the order independent of how the list was built, matching filesUnder's sort.
    files.sort();
    return files;
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    const QDir root(folder);
    // System and Hidden make special entries and dot files count too, so a stray file of either
    // kind breaks the comparison.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

int runProgram(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // If the program never starts, waitForFinished is skipped and ended stays false.
    const bool ended = process.waitForStarted(30000) && process.waitForFinished(120000);
    // Output is read even on failure, so callers can show what was printed.
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    if (!ended || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

}  // namespace pallix::test

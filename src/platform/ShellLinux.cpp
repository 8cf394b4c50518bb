/*
 * Serves the launcher's shell requests on Linux. Targets open through QDesktopServices after
 * QUrl::fromUserInput, the current folder changes with QDir::setCurrent, and programs start
 * detached with QProcess once the folder and file have been checked. Failures carry an errno-style
 * number, mapped to words by describe(); for a failed start, errorOf() recovers that number from
 * QProcess's text.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "Shell.h"

namespace pallix {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Words for the errors a start can meet.
std::string describe(int error) {
    switch (error) {
        case ENOENT:
            return "there is no such file";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case EISDIR:
            return "it is a folder, not a program";
        case EACCES:
        case EPERM:
            return "the file lacks the execute right, or a folder on its path may not be entered "
                   "(give it the right, for example with chmod +x)";
        case ENOEXEC:
            return "it is neither a program nor a script that names its interpreter on its first "
                   "line (#!)";
        case ETXTBSY:
            return "the file is being written by another program";
        default:
            // Any other error number falls back to the C library's own text for it.
            return std::strerror(error);
    }
}

// QProcess reports a failed start as words ending in the system's text for the error, e.g.
// "execv: Permission denied": the error number is recovered from them where it can be.
int errorOf(const QString& processError) {
    // The first error whose localized strerror text ends the message wins; for example "execv:
    // Permission denied" gives EACCES. Numbers outside this list give 0.
    for (int error : {ENOENT, ENOTDIR, EISDIR, EACCES, EPERM, ENOEXEC, ETXTBSY, ELOOP, ENAMETOOLONG,
                      E2BIG, ENOMEM, EAGAIN}) {
        if (processError.endsWith(QString::fromLocal8Bit(std::strerror(error)))) return error;
    }
    return 0;
}

// Opens through the desktop's opener (xdg-open), and starts programs with QProcess.
class LinuxShell : public Shell {
public:
    ShellResult open(const std::string& target) override {
        // fromUserInput turns an absolute path into a file URL and a bare host name into a web
        // address.
        const QUrl url = QUrl::fromUserInput(fromUtf8(target));
        if (!url.isValid()) return ShellResult::failed(0, "it is not a web address or a file");
        if (!QDesktopServices::openUrl(url))
            return ShellResult::failed(0, "the desktop has no program that opens it");
        return ShellResult::done();
    }

    ShellResult setCurrentFolder(const std::string& folder) override {
        // errno is cleared so that a value left by earlier calls is not reported; where setCurrent
        // fails without setting it, ENOENT is assumed.
        errno = 0;
        if (QDir::setCurrent(fromUtf8(folder))) return ShellResult::done();
        const int error = errno != 0 ? errno : ENOENT;
        if (error == ENOENT) return ShellResult::failed(error, "the folder does not exist");
        if (error == ENOTDIR) return ShellResult::failed(error, "it is not a folder");
        if (error == EACCES) return ShellResult::failed(error, "the folder may not be entered");
        return ShellResult::failed(error, std::strerror(error));
    }

    ShellResult startProgram(const std::string& file, const std::string& workingFolder) override {
        const QString folder = fromUtf8(workingFolder);
        // A relative path names a file in the working folder, never one found on the PATH.
        const QString program = QDir(folder).absoluteFilePath(fromUtf8(file));
        const QFileInfo info(program);
        // The folder is checked before the file, so a missing folder is not reported as a missing
        // file.
        if (!QFileInfo(folder).isDir())
            return ShellResult::failed(ENOENT, "its folder does not exist");
        if (!info.exists()) return ShellResult::failed(ENOENT, describe(ENOENT));
        if (info.isDir()) return ShellResult::failed(EISDIR, describe(EISDIR));
        if (!info.isExecutable()) return ShellResult::failed(EACCES, describe(EACCES));

        QProcess process;
        process.setProgram(program);
        process.setArguments({});
        process.setWorkingDirectory(folder);
        // Standard input comes from the null device, so the started program never reads this
        // process's input.
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached()) return ShellResult::done();
        const QString why = process.errorString();
        const int error = errorOf(why);
        // Where no number was recovered, the error is 0 and QProcess's own words become the
        // reason.
        return ShellResult::failed(error, error != 0 ? describe(error) : why.toStdString());
    }
};

}  // namespace

std::unique_ptr<Shell> makeShell() {
    return std::make_unique<LinuxShell>();
}

}  // namespace pallix

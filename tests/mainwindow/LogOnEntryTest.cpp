#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "DesktopLaunch.h"
#include "ModeFixture.h"
#include "QtPrinters.h"

namespace pallix::test {
namespace {

// The entry that the switches write, started the way the desktop starts it at log-on.
class LogOnEntryTest : public ModeFixture {
protected:
    // `executable` copied to a folder whose name needs quoting, as the program the switches
    // register.
    QString install(const QString& executable, const QString& folderName) {
        const QString dir = programs.path() + u'/' + folderName;
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/pallix-uploader");
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(executable, path));
        app->startUp.program = {dir, QStringLiteral("pallix-uploader")};
        return path;
    }
    QString entryPath() const { return autostart() + u'/' + kEntryFile; }

    QTemporaryDir programs;
};

TEST_F(LogOnEntryTest, TheDesktopStartsTheProgramWithTheSwitches) {
    startConnected();
    const QString program =
        install(QStringLiteral(PALLIX_ARGV_RECORDER), QStringLiteral("Pallix $HOME's `apps` #1"));
    act({"select C", "DefSet", "Stealth"});
    const QStringList expected = {program, "/P", "C", "/A", "/L", "/S"};

    const Validation validation = validateEntry(entryPath());
    ASSERT_TRUE(validation.ran) << "desktop-file-validate is missing (scripts/setup)";
    EXPECT_TRUE(validation.valid) << validation.output.toStdString();

    QString problem;
    const std::optional<QStringList> argv = execArguments(entryPath(), &problem);
    ASSERT_TRUE(argv) << problem.toStdString();
    EXPECT_EQ(*argv, expected);
    EXPECT_EQ(runRecorded(*argv, programs.path() + QStringLiteral("/record")), expected);

    bool gioRan = false;
    const std::optional<QStringList> launched =
        launchWithGio(entryPath(), programs.path() + QStringLiteral("/gio-record"), &gioRan);
    if (gioRan) {
        EXPECT_EQ(launched, expected);
    }
}

TEST_F(LogOnEntryTest, TheUploaderItselfStartsWithTheSwitches) {
    startConnected();
    const QString program =
        install(QStringLiteral(PALLIX_UPLOADER_EXE), QStringLiteral("Pallix (uploader) 3.0"));
    act({"VEEPROM"});
    QString problem;
    const std::optional<QStringList> argv = execArguments(entryPath(), &problem);
    ASSERT_TRUE(argv) << problem.toStdString();
    ASSERT_EQ(*argv, (QStringList{program, "/A", "/L"}));

    // Without a device the uploader waits for it with its window open, so it is there to be seen.
    QProcess uploader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PALLIX_PORT"), QStringLiteral("simulator"));
    environment.insert(QStringLiteral("PALLIX_SIM_FAULT"), QStringLiteral("no-device"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    uploader.setProcessEnvironment(environment);
    uploader.start(argv->front(), argv->mid(1));
    ASSERT_TRUE(uploader.waitForStarted(-1)) << uploader.errorString().toStdString();
    // Right after the exec the kernel may still show an empty command line: look until it is
    // there (a few seconds at most).
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.isEmpty() && clock.elapsed() < 5000) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(uploader.processId()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        bytes = commandLine.readAll();
        if (bytes.isEmpty()) QThread::msleep(10);
    }
    uploader.kill();
    uploader.waitForFinished(-1);
    bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0')) arguments << QString::fromUtf8(part);
    EXPECT_EQ(arguments, (QStringList{program, "/A", "/L"}));
}

}  // namespace
}  // namespace pallix::test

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
    ASSERT_TRUE(gioRan) << "gio is missing (scripts/setup installs libglib2.0-bin)";
    EXPECT_EQ(launched, expected);
}

// Whatever the program's folder is called, the entry starts exactly this program with the chosen
// switches, or there is no entry and the user is told once, naming the folder.
TEST_F(LogOnEntryTest, EveryProgramFolderIsRegisteredExactlyOrReported) {
    struct Case {
        const char* folderName;
        bool registered;
    };
    const Case cases[] = {
        {"a\"b c", false},  // would read back as the program "a" with other arguments
        {"a\"b", false},
        {"100% games", false},
        {"x=y", false},
        {"two  spaces and\ttab", true},
        {"\u041f\u0430\u043b\u043b\u0438\u043a\u0441 \u0438\u0433\u0440\u044b", true},  // Cyrillic
        {"caf\u00e9 'quoted' $(x) \\back", true},
    };
    for (const Case& c : cases) {
        const QString folderName = QString::fromUtf8(c.folderName);
        SCOPED_TRACE(folderName.toStdString());
        // A program of its own for each folder: the message is given once per run.
        app = nullptr;
        encoder = nullptr;
        QFile::remove(settingsPath());
        QFile::remove(entryPath());
        startConnected();
        desktop.messages.clear();
        const QString program = install(QStringLiteral(PALLIX_ARGV_RECORDER), folderName);
        act({"select B", "DefSet", "Stealth", "Stealth"});
        if (!c.registered) {
            EXPECT_FALSE(QFile::exists(entryPath()));
            ASSERT_EQ(desktop.messages.size(), 1u);  // once, whatever the clicks that followed
            EXPECT_TRUE(desktop.messages[0].text.contains(app->startUp.program.folder))
                << desktop.messages[0].text.toStdString();
            EXPECT_TRUE(desktop.messages[0].text.contains(u"log-on"));
        } else {
            EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text.toStdString();
            QString problem;
            const std::optional<QStringList> argv = execArguments(entryPath(), &problem);
            ASSERT_TRUE(argv) << problem.toStdString();
            const QStringList expected = {program, "/P", "B", "/A", "/L"};
            EXPECT_EQ(*argv, expected);
            EXPECT_EQ(runRecorded(*argv, programs.path() + QStringLiteral("/record")), expected);
        }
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

#include "App.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>

#include "mainwindow/CommandArgs.h"
#include "platform/WinVersion.h"

namespace pallix {

App::App(Environment environment)
    : env(std::move(environment)),
      window(env.pump),
      link(env.ports, env.pump, *window.Text1),
      connection(window, link, env.pump, env.desktop, env.ports.keyLine()),
      inputTest(window, connection),
      codesetStore(codeset, env.desktop),
      selector(window, connection, codeset, codesetStore, env.desktop),
      upload(window, connection, link, codeset, codesetStore, CustomMode, launch, env.desktop),
      editor(window, connection, codesetStore, launch, link.WinVersion, env.pump, env.desktop),
      platformShell(env.shell ? nullptr : makeShell()),
      launcher(window, connection, codeset, launch, upload, CustomMode, link.WinVersion,
               env.shell ? *env.shell : *platformShell, env.desktop),
      commandLine(window, connection, launch, codeset, codesetStore, selector, upload, env.pump,
                  env.desktop),
      settingsFile(settings, env.desktop, env.programDir),
      registry(makeRegistry()),
      startUp(*registry, ProgramFile::running(QCoreApplication::applicationDirPath())),
      modes(window, connection, settings, settingsFile, startUp, selector, env.desktop, CustomMode),
      legendMenu(window, codeset, codesetStore, connection, env.desktop, env.pump, env.programDir),
      wiringCheck(window, codeset, codesetStore, connection, upload, CustomMode, env.desktop,
                  env.pump, env.programDir) {
    if (!env.winVersion) env.winVersion = GetWinVersion;
    connectEvents();
    Form_Load();
}

App::~App() = default;

void App::connectEvents() {
    window.onActivate = [this] { Form_Activate(); };
    window.onClose = [this](QCloseEvent* event) { Form_Terminate(event); };
    window.exchangeRunning = [this] { return connection.exchangeRunning(); };
    QObject::connect(window.Image19, &ImageControl::clicked,
                     [this] { connection.Image19_Click(); });
    QObject::connect(window.img_LixDark, &ImageControl::clicked,
                     [this] { connection.img_LixDark_Click(); });
    QObject::connect(window.Text1, &TextBox::keyDown,
                     [this](QKeyEvent* event) { inputTest.keyPressed(*event); });
    QObject::connect(window.Text1, &TextBox::keyUp,
                     [this](QKeyEvent* event) { inputTest.keyReleased(*event); });
    QObject::connect(window.Image1, &ImageControl::clicked, [this] { upload.Image1_Click(); });
    QObject::connect(window.Image2, &ImageControl::clicked, [this] { editor.Image2_Click(); });
    QObject::connect(window.imgLaunch, &ImageControl::clicked,
                     [this] { launcher.imgLaunch_Click(); });
    QObject::connect(window.Image20, &ImageControl::clicked, [this] { launcher.Image20_Click(); });
    upload.startLaunchTarget = [this] { launcher.StartLaunchTarget(); };
    upload.onConfirmed = [this] { wiringCheck.codesetUploaded(); };
    legendMenu.wiring = &wiringCheck;
    for (int i = 0; i < Pallix::kLetters; ++i) {
        ImageControl* letter = window.imgPS[static_cast<std::size_t>(i)];
        QObject::connect(letter, &ImageControl::mouseDown,
                         [this, i] { selector.imgPS_MouseDown(i); });
        QObject::connect(letter, &ImageControl::mouseUp, [this, i] { selector.imgPS_MouseUp(i); });
    }
    window.tmr_ProfSelAni.onTimer = [this] { selector.tmr_ProfSelAni_Timer(); };
    QObject::connect(window.img_CustMode, &ImageControl::clicked,
                     [this] { modes.img_CustMode_Click(); });
    QObject::connect(window.img_PXMode, &ImageControl::clicked,
                     [this] { modes.img_PXMode_Click(); });
    QObject::connect(window.img_DefSet_SEL, &ImageControl::clicked,
                     [this] { modes.img_DefSet_SEL_Click(); });
    QObject::connect(window.img_VEEPROM_SEL, &ImageControl::clicked,
                     [this] { modes.img_VEEPROM_SEL_Click(); });
    QObject::connect(window.img_Stealth, &ImageControl::clicked,
                     [this] { modes.img_Stealth_Click(); });
}

bool App::showsWindow() const {
    return !(connection.repliesFromLine() && silentStart(env.commandLine));
}

void App::Form_Load() {
    // ConfigPath: the program's folder followed by the config folder, kept by the codeset store.
    codesetStore.setConfigPath(
        QDir::toNativeSeparators(env.programDir + QStringLiteral("/config/")));
    CustomMode = 1;
}

void App::Form_Activate() {
    // 1. Start-up runs on the first activation only.
    if (++ActivateCount > 1) return;
    // 2. The Windows family chooses the send path.
    link.WinVersion = env.winVersion().value_or(0);
    // 3. Input focus to the main window, where the replies are typed into it. Replies read from
    // the keyboard line need no focus: nothing asks a display server for it.
    if (!connection.repliesFromLine()) {
        window.activateWindow();
        window.Text1->setFocus();
    }
    const std::string portProblem = env.ports.problem();
    if (!portProblem.empty())
        env.desktop.message(QString::fromStdString(portProblem), Desktop::Icon::Warning);
    else if (const std::string lineProblem = env.ports.lineProblem(); !lineProblem.empty())
        env.desktop.message(
            QString::fromStdString(lineProblem) +
                QStringLiteral("\n\nMeanwhile the uploader reads the replies from its window. "
                               "The encoder types them like a keyboard, into whichever window "
                               "has the keyboard focus: keep the uploader's window in front, "
                               "holding the focus, and leave the keyboard alone while it "
                               "connects to the encoder or uploads."),
            Desktop::Icon::Warning);
    // 4. The command line: its text, and the flags that its switches may clear.
    commandLine.ReadCommandLine(env.commandLine);
    // 5. The input test display's key list.
    inputTest.SizeKeyList();
    // 6. Place the window.
    CenterForm(window);
    // 7. The silent start, /B, the codeset that the command line uploads, /L.
    commandLine.ApplyCommandLine();
    // 8. The codesets' names become the tool-tips of their letter buttons.
    selector.SetCodesetToolTips();
    // 9. Connect.
    connection.ConnectDevice();
    // 10. The automatic upload, which ends the program.
    commandLine.AutoUpload();
    // 11. Release, whether or not the connection succeeded.
    connection.ReleaseDevice();
    // 12. The modes of the settings file, and the default set pressed.
    modes.LoadSettings();
    // 13. A wiring check that the last run left without putting the codeset back.
    wiringCheck.OfferPutBack();
}

void App::Form_Terminate(QCloseEvent* event) {
    // Closing the window releases the device and ends the program; while another exchange with
    // the device runs, the close is refused with a beep.
    if (!connection.userMayAct()) {
        event->ignore();
        return;
    }
    connection.ReleaseDevice();
    env.desktop.endProgram();
}

}  // namespace pallix

// pallix-editor-screenshots <output folder>
//
// Writes PNG pictures of the key-assignment editor and the launch-target chooser, rendered off
// screen with the shipped codeset A loaded:
//   editor.png          the editor as it opens
//   editor-editing.png  an input selected (in its lit phase) and the name being typed
//   chooser.png         the chooser over the program's folder

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "editor/EditorState.h"
#include "editor/ModalRunner.h"
#include "editor/frm_Assign.h"
#include "launcher/LaunchState.h"
#include "launcher/frmDialog.h"
#include "platform/Desktop.h"
#include "platform/QtEventPump.h"
#include "state/Codeset.h"

namespace {

// Message boxes go to the terminal; nothing waits for the user.
class TerminalDesktop : public pallix::Desktop {
public:
    void beep() override {}
    void message(const QString& text, Icon, const QString&) override {
        std::fprintf(stderr, "pallix-editor-screenshots: the program says: %s\n", qPrintable(text));
    }
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override { std::exit(1); }
};

bool save(QWidget& window, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "pallix-editor-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pallix-editor-screenshots <output folder>\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "pallix-editor-screenshots: cannot create %s\n",
                     qPrintable(output.path()));
        return 1;
    }

    pallix::QtEventPump pump;
    TerminalDesktop desktop;
    pallix::Codeset codeset;
    pallix::CodesetStore store(codeset, desktop);
    store.setConfigPath(QCoreApplication::applicationDirPath() + QStringLiteral("/config/"));
    codeset.CurrentSet = QStringLiteral("A");
    if (!store.LoadCodeset()) return 1;
    pallix::LaunchState launch;
    const short winVersion = 2000;
    pallix::EditorState state;
    pallix::ModalRunner modal(pump);

    bool ok = true;
    {
        pallix::frm_Assign editor({state, store, launch, winVersion, pump, desktop, modal});
        editor.show();
        ok = save(editor, output, QStringLiteral("editor.png")) && ok;

        editor.lbl_key_Click(30);
        editor.lblProfileName_Click();
        for (int key : {26, 24, 51, 50, 31, 39, 39, 61, 3}) editor.Command1_Click(key);
        editor.tmr_blink.setEnabled(false);
        ok = save(editor, output, QStringLiteral("editor-editing.png")) && ok;
    }
    {
        pallix::frmDialog chooser(codeset, launch, winVersion, desktop,
                                  QCoreApplication::applicationDirPath());
        chooser.show();
        ok = save(chooser, output, QStringLiteral("chooser.png")) && ok;
    }
    return ok ? 0 : 1;
}

// pallix-editor-screenshots <output folder>
//
// Writes PNG pictures of the key-assignment editor, the launch-target chooser and the roles
// window, rendered off screen with the shipped codeset A loaded:
//   editor.png          the editor as it opens
//   editor-editing.png  an input selected (in its lit phase) and the name being typed
//   editor-keyboard.png the focus frame of the keyboard's focus on an input's label
//   chooser.png         the chooser over the program's folder
//   roles.png           the roles window with A as the encoder's codeset, the default roles and
//                       the key P pressed on the panel

#include <QCoreApplication>
#include <QKeyEvent>

#include "ScreenshotTool.h"
#include "editor/EditorState.h"
#include "editor/ModalRunner.h"
#include "editor/frm_Assign.h"
#include "keys/ScanCodes.h"
#include "launcher/frmDialog.h"
#include "platform/QtEventPump.h"
#include "roles/RolesWindow.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"

int main(int argc, char* argv[]) {
    pallix::screenshots::ScreenshotTool tool("pallix-editor-screenshots");
    return tool.run(argc, argv, [&tool] {
        pallix::QtEventPump pump;
        pallix::Desktop& desktop = tool.desktop();
        pallix::Codeset codeset;
        pallix::CodesetStore store(codeset, desktop);
        store.setConfigPath(QCoreApplication::applicationDirPath() + QStringLiteral("/config/"));
        codeset.CurrentSet = QStringLiteral("A");
        if (!store.LoadCodeset()) return false;
        pallix::LaunchState launch;
        const short winVersion = 2000;
        pallix::EditorState state;
        pallix::ModalRunner modal(pump);

        bool ok = true;
        {
            pallix::frm_Assign editor({state, store, launch, winVersion, pump, desktop, modal});
            editor.show();
            ok = tool.save(editor, QStringLiteral("editor.png")) && ok;

            editor.lbl_key_Click(30);
            editor.lblProfileName_Click();
            for (int key : {26, 24, 51, 50, 31, 39, 39, 61, 3}) editor.Command1_Click(key);
            editor.tmr_blink.setEnabled(false);
            ok = tool.save(editor, QStringLiteral("editor-editing.png")) && ok;

            editor.activateWindow();
            QCoreApplication::processEvents();
            editor.lbl_key[0]->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            ok = tool.save(editor, QStringLiteral("editor-keyboard.png")) && ok;
        }
        {
            pallix::frmDialog chooser(codeset, launch, winVersion, desktop,
                                      QCoreApplication::applicationDirPath());
            chooser.show();
            ok = tool.save(chooser, QStringLiteral("chooser.png")) && ok;
        }
        {
            pallix::RolesWindow window(codeset, {}, {pallix::roles::defaults(), false, {}},
                                       QStringLiteral("/dev/null"), desktop);
            window.show();
            const QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier,
                              pallix::keys::nativeScanCode(26), 0, 0, QStringLiteral("p"));
            window.panelKey(p);
            ok = tool.save(window, QStringLiteral("roles.png")) && ok;
        }
        return ok;
    });
}

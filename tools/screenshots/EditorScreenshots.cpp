// pallix-editor-screenshots <output folder>
//
// Writes PNG pictures of the key-assignment editor, the launch-target chooser, the roles window
// and the wiring check's window, rendered off screen with the shipped codeset A loaded:
//   editor.png          the editor as it opens
//   editor-editing.png  an input selected (in its lit phase) and the name being typed
//   editor-keyboard.png the focus frame of the keyboard's focus on an input's label
//   chooser.png         the chooser over the program's folder
//   roles.png           the roles window with A as the encoder's codeset, the default roles and
//                       the key P pressed on the panel
//   wiring-check.png    the wiring check's window: six switches seen, U1 held, terminals 3 and
//                       4 lit together by one press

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
#include "wiring/CheckCodeset.h"
#include "wiring/WiringWindow.h"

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
        {
            const pallix::roles::InputRoles& roles = pallix::roles::defaults();
            pallix::wiring::WiringWindow window(
                roles,
                QStringLiteral("At the end the codeset uploaded last, \"%1\" (default.pxz), is "
                               "put back.")
                    .arg(codeset.CodesetName),
                pump, desktop);
            window.show();
            const auto key = [&window](int input, bool down) {
                const QKeyEvent event(
                    down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                    pallix::keys::nativeScanCode(pallix::wiring::checkKey(input)), 0, 0);
                window.panelKey(event);
            };
            // 1, 2, A and B pressed one by one; 3 and 4 by one press; U1 held down.
            for (int input : {30, 28, 22, 23}) {
                key(input, true);
                key(input, false);
            }
            key(26, true);
            key(24, true);
            key(26, false);
            key(24, false);
            key(0, true);
            ok = tool.save(window, QStringLiteral("wiring-check.png")) && ok;
        }
        return ok;
    });
}

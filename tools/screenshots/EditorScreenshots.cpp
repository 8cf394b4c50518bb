// pallix-editor-screenshots <output folder>
//
// Writes PNG pictures of the key-assignment editor and the launch-target chooser, rendered off
// screen with the shipped codeset A loaded:
//   editor.png          the editor as it opens
//   editor-editing.png  an input selected (in its lit phase) and the name being typed
//   chooser.png         the chooser over the program's folder

#include <QCoreApplication>

#include "ScreenshotTool.h"
#include "editor/EditorState.h"
#include "editor/ModalRunner.h"
#include "editor/frm_Assign.h"
#include "launcher/frmDialog.h"
#include "platform/QtEventPump.h"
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
        }
        {
            pallix::frmDialog chooser(codeset, launch, winVersion, desktop,
                                      QCoreApplication::applicationDirPath());
            chooser.show();
            ok = tool.save(chooser, QStringLiteral("chooser.png")) && ok;
        }
        return ok;
    });
}

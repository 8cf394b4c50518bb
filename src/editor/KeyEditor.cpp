/*
 * Opens the codeset editor from the main window's edit button as a modal window, and passes it
 * this object's editor state, modal runner and shared program parts.
 */
#include "KeyEditor.h"

#include "editor/frm_Assign.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "platform/Desktop.h"

namespace pallix {

KeyEditor::KeyEditor(Pallix& window, Connection& connection, CodesetStore& store,
                     LaunchState& launch, const short& winVersion, EventPump& pump,
                     Desktop& desktop)
    : modal(pump),
      window_(window),
      connection_(connection),
      store_(store),
      launch_(launch),
      winVersion_(winVersion),
      pump_(pump),
      desktop_(desktop) {}

void KeyEditor::Image2_Click() {
    if (window_.lbl_CSelect->text() == QStringLiteral("--") || window_.status() != status::kReady) {
        desktop_.beep();
        return;
    }
    if (!connection_.userMayAct()) return;
    // The editor gets this object's state and modal runner, so SelInput outlasts the window and
    // tests' queued answers reach it.
    frm_Assign editor({state, store_, launch_, winVersion_, pump_, desktop_, modal});
    editor.move(window_.pos());
    modal.exec(editor);
}

}  // namespace pallix

#pragma once

#include "editor/EditorState.h"
#include "editor/ModalRunner.h"

namespace pallix {

class CodesetStore;
class Connection;
class Desktop;
class EventPump;
class Pallix;
class frm_Assign;
struct LaunchState;

// Opens the key-assignment editor from the main window's edit button, and keeps the editor's
// state between openings.
class KeyEditor {
public:
    KeyEditor(Pallix& window, Connection& connection, CodesetStore& store, LaunchState& launch,
              const short& winVersion, EventPump& pump, Desktop& desktop);

    EditorState state;
    // Shows the editor and the chooser over it; tests queue their answers here.
    ModalRunner modal;

    // The edit button: opens the editor as a modal window once a codeset has been chosen and
    // the device is ready and no exchange with it runs; otherwise beeps.
    void Image2_Click();

private:
    Pallix& window_;
    Connection& connection_;
    CodesetStore& store_;
    LaunchState& launch_;
    const short& winVersion_;
    EventPump& pump_;
    Desktop& desktop_;
};

}  // namespace pallix

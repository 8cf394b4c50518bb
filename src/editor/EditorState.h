#pragma once

namespace pallix {

// The editor's state. It outlives the editor window: the values stay while the editor is
// closed, and opening the editor resets all but SelInput.
struct EditorState {
    short SelInput = 0;       // the selected input (0..71); meaningful while InputSelected is -1
    short InputSelected = 0;  // -1 while an input is selected and waits for a key
    short LastInput = 100;    // the input whose label started the selection; 100: none
    short NameMode = 0;       // 1 while the on-screen keyboard types the codeset's name
};

}  // namespace pallix

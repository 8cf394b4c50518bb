#pragma once

#include <QString>

namespace pallix {

class Pallix;
class Connection;
class Desktop;
struct Codeset;
class CodesetStore;

// The codeset selector: the fifteen letter buttons imgPS(0..14) for the codesets A to O, their
// pressed look, the large letter lbl_CSelect, the blinking prompt on the selector's banner, and
// the letter buttons' tool-tips.
class Selector {
public:
    Selector(Pallix& window, Connection& connection, Codeset& codeset, CodesetStore& store,
             Desktop& desktop);

    // MouseDown of imgPS(index), whatever the button, shift state and position: chooses the
    // codeset with the letter of code 65 + index and loads its file.
    void imgPS_MouseDown(int index);
    // MouseUp of imgPS(index): ends the pressed look.
    void imgPS_MouseUp(int index);

    // Sets the text of lbl_CSelect; its Change event runs at once, also for the same text.
    void setCSelectText(const QString& text);
    // Change event of lbl_CSelect: the letter shows red, becomes CurrentSet, and the default-set
    // switch becomes usable.
    void lbl_CSelect_Change();

    // Timer event of tmr_ProfSelAni: blinks the banner overlay.
    void tmr_ProfSelAni_Timer();

    // Start-up: the name of each codeset becomes the tool-tip of its letter button.
    void SetCodesetToolTips();

    // The launch button follows the current codeset's launch target: uncovered, with the target
    // as tool-tip, when there is one; covered when it is "None".
    void ShowLaunchTarget();

private:
    Pallix& window_;
    Connection& connection_;
    Codeset& codeset_;
    CodesetStore& store_;
    Desktop& desktop_;
};

}  // namespace pallix

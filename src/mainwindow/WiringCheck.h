#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "editor/ModalRunner.h"

class QWidget;

namespace pallix {

class CodesetStore;
class Connection;
class Desktop;
class EventPump;
class Pallix;
class Upload;
struct Codeset;

namespace wiring {
class WiringWindow;
}

// "Check Wiring…" in the face's context menu: a check codeset that gives every input a key of
// its own is uploaded beside the encoder's own (which stays the default), the check window shows
// which terminal each switch of the panel is wired to, and at the end the codeset that the
// encoder held before is put back: default.pxz, or where there is none the codeset chosen, after
// asking. While a check runs, a note beside the settings file says so, so that the next start
// offers the put-back when the program ended in the middle of one (killed, or a power cut).
class WiringCheck {
public:
    WiringCheck(Pallix& window, const Codeset& codeset, CodesetStore& store, Connection& connection,
                Upload& upload, const short& CustomMode, Desktop& desktop, EventPump& pump,
                QString programDir);

    static const QString kCheckWiring;

    // Asks a question with two answers; true for `yes`. Tests put their answers in its place.
    std::function<bool(const QString& text, const QString& yes, const QString& no)> ask;
    // Shows the check window; tests queue their answers here.
    ModalRunner modal;
    // Test hook: called with the check window before it is shown.
    std::function<void(wiring::WiringWindow&)> onWindow;

    // Whether a check can start now: the encoder is connected and idle, as for the upload.
    bool available() const;
    // The whole check: says what will happen, uploads the check codeset, shows the check window
    // until Finish or its close button, then puts the encoder's codeset back.
    void CheckWiring();
    // At start-up: where the last run ended during a check, offers to put the codeset back.
    void OfferPutBack();
    // Whether a check was left without its put-back (the note exists).
    bool pending() const;
    // A codeset of the upload button's reached the encoder: no check is left to undo.
    void codesetUploaded();

private:
    // Puts back the encoder's codeset, offering to try again after a failure; true when the
    // encoder confirmed it.
    bool putBack();
    // What Finish puts back, in words for the window and the first question (`atStart`: for the
    // start-up's offer).
    QString putBackWords(bool atStart) const;
    void markPending();
    void clearPending();

    Pallix& window_;
    const Codeset& codeset_;
    CodesetStore& store_;
    Connection& connection_;
    Upload& upload_;
    const short& customMode_;
    Desktop& desktop_;
    EventPump& pump_;
    QString programDir_;
    QString pendingPath_;
    std::optional<QColor> colourBefore_;  // the chosen letter's colour before the check
};

}  // namespace pallix

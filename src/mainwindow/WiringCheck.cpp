/*
 * Runs the wiring check: once the user agrees, it uploads a check codeset aside, shows the
 * WiringWindow modally, and then puts a cabinet codeset back into the encoder. A note file at
 * pendingPath_ marks a check as under way from just before its upload until a put-back or a normal
 * upload confirms a cabinet codeset again, so OfferPutBack at the next start can finish a check
 * the program left unfinished. The put-back prefers the codeset uploaded last, read through
 * ReadDefaultCodeset, and falls back to the chosen codeset. Questions go through the replaceable
 * ask callback, so tests can answer them.
 */
#include "WiringCheck.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "face/Pallix.h"
#include "keys/RolesFile.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "platform/RegularFile.h"
#include "state/Codeset.h"
#include "upload/Upload.h"
#include "wiring/CheckCodeset.h"
#include "wiring/WiringWindow.h"

namespace pallix {

const QString WiringCheck::kCheckWiring = QStringLiteral("Check Wiring…");

namespace {

const QString kTitle = QStringLiteral("Check Wiring");

// Both tests are needed: the label must show a codeset letter and CurrentSet must match it, so
// "--" before any choice fails the first test.
bool chosenCodeset(const Pallix& window, const Codeset& codeset) {
    return CodesetStore::isCodesetLetter(window.lbl_CSelect->text()) &&
           codeset.CurrentSet == window.lbl_CSelect->text();
}

}  // namespace

WiringCheck::WiringCheck(Pallix& window, const Codeset& codeset, CodesetStore& store,
                         Connection& connection, Upload& upload, const short& CustomMode,
                         Desktop& desktop, EventPump& pump, QString programDir)
    : modal(pump),
      window_(window),
      codeset_(codeset),
      store_(store),
      connection_(connection),
      upload_(upload),
      customMode_(CustomMode),
      desktop_(desktop),
      pump_(pump),
      programDir_(std::move(programDir)),
      pendingPath_(wiring::pendingCheckPath(programDir_)) {
    // The default ask is a question box in plain text, so names with markup show as typed; it
    // returns true only when the yes button was clicked, and any other way of closing the box
    // counts as no.
    ask = [this](const QString& text, const QString& yes, const QString& no) {
        QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::NoButton, &window_);
        box.setTextFormat(Qt::PlainText);
        QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
        box.addButton(no, QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == yesButton;
    };
}

bool WiringCheck::available() const {
    // The ready status, no running exchange and a DeviceBusy of 0 must all hold; CheckWiring and
    // OfferPutBack both depend on this.
    return window_.status() == status::kReady && !connection_.exchangeRunning() &&
           connection_.DeviceBusy == 0;
}

bool WiringCheck::pending() const {
    return QFile::exists(pendingPath_);
}

void WiringCheck::markPending() {
    // The note's text is for a person reading the folder; pending() looks only at whether the file
    // exists.
    const QString note =
        QStringLiteral(
            "A wiring check began at %1. Until its put-back, the encoder holds the check's "
            "codeset instead of the cabinet's; Pallix Uploader offers to put it back when it "
            "starts.\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    const QString problem = writeWholeFile(pendingPath_, note.toUtf8());
    // writeWholeFile gives an empty string on success and the problem as text otherwise; a failure
    // here warns but does not stop the check.
    if (!problem.isEmpty())
        desktop_.message(
            QStringLiteral("The note that a wiring check is under way could not be written to "
                           "%1: %2.\nThe check goes on; should Pallix Uploader end before it is "
                           "finished, upload the cabinet's codeset again.")
                .arg(pendingPath_, problem),
            Desktop::Icon::Warning);
}

void WiringCheck::clearPending() {
    // Nothing happens when there is no note.
    if (pending()) QFile::remove(pendingPath_);
}

// Any normal upload puts a cabinet codeset in, so it ends a pending check too.
void WiringCheck::codesetUploaded() {
    clearPending();
}

QString WiringCheck::putBackWords(bool atStart) const {
    // Three cases are tried in this order: a readable default codeset, then a chosen codeset, then
    // neither. putBack follows the same order, so the words match what it will do; atStart changes
    // only the wording of the first case.
    const CodesetRead before = store_.ReadDefaultCodeset();
    if (before.codeset)
        return (atStart ? QStringLiteral("Putting back uploads the codeset uploaded last, \"%1\" "
                                         "(default.pxz).")
                        : QStringLiteral("At the end the codeset uploaded last, \"%1\" "
                                         "(default.pxz), is put back."))
            .arg(before.codeset->CodesetName);
    if (chosenCodeset(window_, codeset_))
        return QStringLiteral(
                   "No codeset uploaded before is known (%1), so at the end you are "
                   "asked whether codeset %2 (\"%3\") is to be put in.")
            .arg(before.problem, codeset_.CurrentSet, codeset_.CodesetName);
    return QStringLiteral(
               "No codeset uploaded before is known (%1) and none is chosen, so "
               "nothing can be put back at the end: choose a codeset and upload it "
               "after the check.")
        .arg(before.problem);
}

void WiringCheck::CheckWiring() {
    if (!available()) {
        desktop_.beep();
        return;
    }
    // The words are made before the question, so the user agrees knowing what the put-back will
    // do.
    const QString back = putBackWords(false);
    if (!ask(QStringLiteral("The wiring check uploads a check codeset into the encoder, which "
                            "gives each of the 72 inputs a key of its own. Then press each "
                            "switch of the panel: its terminal lights up on the board.\n\n%1 The "
                            "check codeset never becomes the default.")
                 .arg(back),
             QStringLiteral("Start the Check"), QStringLiteral("Cancel")))
        return;
    // The note is written before the upload, so a program that ends during the upload still leaves
    // it for the next start.
    markPending();
    if (!upload_.UploadAside(wiring::checkCodeset())) {
        // The upload has said why; the encoder kept its codeset.
        clearPending();
        return;
    }
    // The chosen codeset's letter is green while the encoder holds that codeset: not now.
    colourBefore_ = textColour(*window_.lbl_CSelect);
    setTextColour(*window_.lbl_CSelect, colours::kRed);

    // The roles for the check window come from the roles file found through programDir_.
    const roles::RolesRead roles = roles::readRolesFile(roles::rolesFilePath(programDir_));
    wiring::WiringWindow checkWindow(roles.roles, back, pump_, desktop_);
    checkWindow.move(window_.pos());
    if (onWindow) onWindow(checkWindow);
    // Blocks until the check window is closed; the put-back runs only after that.
    modal.exec(checkWindow);
    // The encoder types its replies into the main window, which takes the keyboard back.
    if (!connection_.repliesFromLine()) window_.activateWindow();
    // The result is not needed here: on failure the note stays and the user has already been told.
    putBack();
}

bool WiringCheck::putBack() {
    // Loops until the put-back is confirmed or the user declines, and each round reads the default
    // codeset again.
    for (;;) {
        const CodesetRead before = store_.ReadDefaultCodeset();
        bool confirmed = false;
        QString what;
        if (before.codeset) {
            Codeset codeset = *before.codeset;
            // The key-set slot after the inputs is overwritten with the current CustomMode, so the
            // put-back keeps the mode chosen on the window instead of the value read from the
            // file.
            codeset.KeyPos[Codeset::kInputs] = customMode_;
            what = QStringLiteral("\"%1\" (default.pxz)").arg(codeset.CodesetName);
            confirmed = upload_.UploadAside(codeset);
            // colourBefore_ is unset when the put-back comes from OfferPutBack, and then the
            // letter keeps its colour.
            if (confirmed && colourBefore_) setTextColour(*window_.lbl_CSelect, *colourBefore_);
        } else if (chosenCodeset(window_, codeset_)) {
            what = QStringLiteral("codeset %1").arg(codeset_.CurrentSet);
            if (!ask(QStringLiteral("No codeset uploaded before is known (%1). Put codeset %2 "
                                    "(\"%3\") into the encoder now? It becomes the default, as "
                                    "after an upload.")
                         .arg(before.problem, codeset_.CurrentSet, codeset_.CodesetName),
                     QStringLiteral("Put It In"), QStringLiteral("Not Now"))) {
                desktop_.message(QStringLiteral("The encoder keeps the wiring check's keys. "
                                                "Choose the cabinet's codeset and upload it."),
                                 Desktop::Icon::Warning, kTitle);
                return false;
            }
            Codeset codeset = codeset_;
            codeset.KeyPos[Codeset::kInputs] = customMode_;
            confirmed = upload_.UploadAside(codeset);
            if (confirmed) {
                // Unlike the first case, the chosen codeset becomes the default, as the question
                // said, and its letter turns green because the encoder now holds it.
                store_.SaveDefaultCodeset();
                setTextColour(*window_.lbl_CSelect, colours::kPureGreen);
            }
        } else {
            desktop_.message(
                QStringLiteral("No codeset can be put back: no codeset uploaded before is known "
                               "(%1) and none is chosen. The encoder keeps the wiring check's "
                               "keys until you choose the cabinet's codeset and upload it.")
                    .arg(before.problem),
                Desktop::Icon::Warning, kTitle);
            return false;
        }
        if (confirmed) {
            clearPending();
            return true;
        }
        // Both branches that reach this point have set what, and its first letter is raised:
        // "codeset C" becomes "Codeset C".
        if (!ask(QStringLiteral("%1 was not put back: the encoder still holds the wiring "
                                "check's keys, not the cabinet's codeset.\n\nCheck that the "
                                "Pallix is connected, then try again.")
                     .arg(what.front().toUpper() + what.mid(1)),
                 QStringLiteral("Try Again"), QStringLiteral("Not Now"))) {
            desktop_.message(QStringLiteral("The encoder still holds the wiring check's keys, not "
                                            "the cabinet's codeset. The next start of Pallix "
                                            "Uploader offers to put it back; uploading a codeset "
                                            "puts one in too."),
                             Desktop::Icon::Warning, kTitle);
            // The note is left in place, so the next start offers the put-back again.
            return false;
        }
    }
}

void WiringCheck::OfferPutBack() {
    // With no note there is nothing to offer; in SilentMode nothing is asked and the note stays.
    if (!pending() || connection_.SilentMode) return;
    // When the device cannot act, the user is told and the note stays for a later start.
    if (!available()) {
        desktop_.message(QStringLiteral("Pallix Uploader ended during a wiring check, so the "
                                        "encoder may still hold the check's keys instead of the "
                                        "cabinet's codeset, but it does not answer now, so "
                                        "nothing can be put back.\n\nConnect the Pallix, then "
                                        "start Pallix Uploader again: it offers the put-back."),
                         Desktop::Icon::Warning, kTitle);
        return;
    }
    if (!ask(QStringLiteral("Pallix Uploader ended during a wiring check, so the encoder may still "
                            "hold the check's keys instead of the cabinet's codeset.\n\n%1")
                 .arg(putBackWords(true)),
             QStringLiteral("Put It Back"), QStringLiteral("Not Now")))
        return;
    // A declined question above also leaves the note in place.
    putBack();
}

}  // namespace pallix

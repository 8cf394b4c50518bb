#include "Selector.h"

#include "face/Pallix.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "platform/PlainText.h"
#include "state/Codeset.h"

namespace pallix {
namespace {

QChar letterOf(int index) {
    return QChar(static_cast<char16_t>(u'A' + index));
}

}  // namespace

Selector::Selector(Pallix& window, Connection& connection, Codeset& codeset, CodesetStore& store,
                   Desktop& desktop)
    : window_(window),
      connection_(connection),
      codeset_(codeset),
      store_(store),
      desktop_(desktop) {}

void Selector::imgPS_MouseDown(int index) {
    if (index < 0 || index >= Pallix::kLetters) return;
    if (window_.status() != status::kReady) {
        desktop_.beep();
        return;
    }
    // Not inside an upload either: its codeset and its launch stay as they were.
    if (!connection_.userMayAct()) return;
    window_.img_PSDark[static_cast<std::size_t>(index)]->show();

    // What the choice changes before the file is read, so that a file that cannot be loaded
    // leaves the selector as it was: the letter shown must always be the codeset held.
    const QString previousText = window_.lbl_CSelect->text();
    const QColor previousColour = textColour(*window_.lbl_CSelect);
    const QString previousSet = codeset_.CurrentSet;
    const bool defSetCovered = !window_.img_DefSetDark->isHidden();

    setCSelectText(QString(letterOf(index)));
    if (!store_.LoadCodeset()) {
        // The store's message box is modal and takes the mouse button's release, so MouseUp never
        // comes: the pressed look goes here, or the overlay would keep every later click from the
        // letter.
        window_.img_PSDark[static_cast<std::size_t>(index)]->hide();
        window_.lbl_CSelect->setText(previousText);
        setTextColour(*window_.lbl_CSelect, previousColour);
        codeset_.CurrentSet = previousSet;
        window_.img_DefSetDark->setVisible(defSetCovered);
        return;
    }
    window_.tmr_ProfSelAni.setEnabled(false);
    window_.img_ProfSelDark->hide();
    window_.img_EditDark->hide();
    window_.img_UploadDark->hide();
    ShowLaunchTarget();
}

void Selector::imgPS_MouseUp(int index) {
    if (index < 0 || index >= Pallix::kLetters) return;
    if (window_.status() != status::kReady) return;
    window_.img_PSDark[static_cast<std::size_t>(index)]->hide();
}

void Selector::setCSelectText(const QString& text) {
    window_.lbl_CSelect->setText(text);
    lbl_CSelect_Change();
}

void Selector::lbl_CSelect_Change() {
    setTextColour(*window_.lbl_CSelect, colours::kRed);
    codeset_.CurrentSet = window_.lbl_CSelect->text();
    window_.img_DefSetDark->hide();
}

void Selector::tmr_ProfSelAni_Timer() {
    window_.img_ProfSelDark->setVisible(window_.img_ProfSelDark->isHidden());
}

void Selector::SetCodesetToolTips() {
    for (int i = 0; i < Pallix::kLetters; ++i)
        window_.imgPS[static_cast<std::size_t>(i)]->setToolTip(
            plainToolTip(store_.ReadCodesetName(letterOf(i)).value_or(QString())));
}

void Selector::ShowLaunchTarget() {
    if (codeset_.LaunchTarget != kNoLaunchTarget) {
        window_.img_LaunchDark->hide();
        window_.imgLaunch->setToolTip(plainToolTip(codeset_.LaunchTarget));
    } else {
        window_.img_LaunchDark->show();
    }
}

}  // namespace pallix

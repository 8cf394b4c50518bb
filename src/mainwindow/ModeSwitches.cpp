/*
 * Turns clicks on the mode switches into changes of the shared Settings, the lamps and overlays on
 * the Pallix window, and the program's Run-key value, and writes the settings file after each
 * change through SaveSettings. The default-set and virtual-EEPROM switches exclude each other, and
 * each makes the stealth switch usable or covered as it registers or removes the start command;
 * stealth only rewrites that command. CustomMode is a reference to a value held outside the class,
 * so a click here changes it for its owner too. LoadSettings runs once at start-up and replays the
 * file's modes, pressing a letter button through Selector.
 */
#include "ModeSwitches.h"

#include "Selector.h"
#include "face/Pallix.h"
#include "link/Connection.h"
#include "platform/Desktop.h"
#include "platform/Registry.h"
#include "startup/modAddtoStartUp.h"
#include "state/Settings.h"

namespace pallix {
namespace {

// Appended after the profile part of every start command, while kStealth is appended only while
// stealth is on.
const QString kAutoLaunch = QStringLiteral(" /A /L");
const QString kStealth = QStringLiteral(" /S");

// The design's start command names the program with this extension (Windows only).
const QString kProgramExtension = QStringLiteral(".exe");

}  // namespace

ModeSwitches::ModeSwitches(Pallix& window, Connection& connection, Settings& settings,
                           SettingsFile& file, modAddtoStartUp& startUp, Selector& selector,
                           Desktop& desktop, short& CustomMode)
    : window_(window),
      connection_(connection),
      settings_(settings),
      file_(file),
      startUp_(startUp),
      selector_(selector),
      desktop_(desktop),
      CustomMode_(CustomMode) {}

// The parts are joined with no separator, so each carries its own leading space; any spaces left
// at the front are counted and cut, so "  abc /A /L" becomes "abc /A /L".
QString ModeSwitches::startCommand(bool withProfile) const {
    QString command = commandPath(startUp_.program, kProgramExtension);
    if (withProfile) command += settings_.ProfileVar;
    command += kAutoLaunch + settings_.StealthVar;
    qsizetype start = 0;
    while (start < command.size() && command[start] == u' ') ++start;
    return command.mid(start);
}

bool ModeSwitches::SaveSettings() {
    return file_.SaveSettings();
}

void ModeSwitches::register_(bool withProfile) {
    const ProgramFile& program = startUp_.program;
    QString reason;
    // When the folder holds a quote, nothing is written to the registry and the message below
    // gives that reason.
    if (!commandCanHold(program)) {
        reason = QStringLiteral(
                     "the program's folder %1 holds a double quote (\"), which no start "
                     "command can hold")
                     .arg(program.folder);
    } else {
        // Any result other than reg::kSuccess is turned into words for the message below.
        const std::int32_t result = startUp_.AddToStartUp(2, kRunValue, startCommand(withProfile));
        if (result == reg::kSuccess) return;
        reason = describeRegistryResult(result);
    }
    // Told once per run: every later click would fail the same way.
    if (toldNotRegistered_) return;
    toldNotRegistered_ = true;
    desktop_.message(
        QStringLiteral("Pallix Uploader could not register itself to start at log-on, because "
                       "%1.\nThe mode stays chosen and is saved, but nothing is uploaded at "
                       "log-on until the program is registered: put this right, then choose the "
                       "mode again. (The program is in %2.)")
            .arg(reason, program.folder),
        Desktop::Icon::Warning);
}

void ModeSwitches::unregister() {
    startUp_.AddToStartUp(0, kRunValue, QString());
}

void ModeSwitches::showStealthSwitch(bool usable) {
    window_.img_StealthDark->setVisible(!usable);
    window_.shp_Stealth->setVisible(usable);
}

// Beeps when the window is not ready or custom mode is already on, while a refusal by userMayAct
// returns without a beep. PallixSetActive is kept the inverse of CustomMode, and the file is
// written at once.
void ModeSwitches::img_CustMode_Click() {
    if (window_.status() != status::kReady || CustomMode_ == 1) {
        desktop_.beep();
        return;
    }
    if (!connection_.userMayAct()) return;
    CustomMode_ = 1;
    settings_.PallixSetActive = 0;
    window_.showKeySet(1);
    SaveSettings();
}

// The mirror of img_CustMode_Click: it switches to the Pallix key set, with PallixSetActive at 1.
void ModeSwitches::img_PXMode_Click() {
    if (window_.status() != status::kReady || CustomMode_ == 0) {
        desktop_.beep();
        return;
    }
    if (!connection_.userMayAct()) return;
    CustomMode_ = 0;
    settings_.PallixSetActive = 1;
    window_.showKeySet(0);
    SaveSettings();
}

void ModeSwitches::img_DefSet_SEL_Click() {
    // The dark overlay covers the switch until a codeset is chosen (lbl_CSelect_Change hides it),
    // so a click before that only beeps.
    if (!window_.img_DefSetDark->isHidden()) {
        desktop_.beep();
        return;
    }
    if (!connection_.userMayAct()) return;
    // A DefaultSet of zero or below means the switch is off, so this branch turns it on and turns
    // virtual EEPROM off, since the two modes share the log-on start.
    if (settings_.DefaultSet <= 0) {
        settings_.VEeprom = 0;
        window_.shp_VEEPROM->setFillColor(colours::kLampOff);
        window_.shp_DefSet->setFillColor(colours::kLampOn);
        const QString selected = window_.lbl_CSelect->text();
        // The set number is the letter's code minus 64: "C" (code 67) gives 3, and "A" gives 1.
        settings_.DefaultSet =
            static_cast<short>((selected.isEmpty() ? 0 : selected[0].unicode()) - 64);
        window_.lbl_DefSet->setText(selected);
        window_.lbl_DefSet->show();
        showStealthSwitch(true);
        // ProfileVar is rebuilt before register_, so the registered command names the new set.
        settings_.MakeProfileVar();
        register_(true);
    } else {
        settings_.DefaultSet = 0;
        window_.lbl_DefSet->hide();
        window_.shp_DefSet->setFillColor(colours::kLampOff);
        showStealthSwitch(false);
        // Turning the mode off removes the Run-key value; the stealth setting stays as it was, but
        // its switch is covered.
        unregister();
    }
    SaveSettings();
}

void ModeSwitches::img_VEEPROM_SEL_Click() {
    // Unlike the default-set switch, no ready check is made here, and only userMayAct can stop the
    // click. The default set is cleared first in both directions, because the modes exclude each
    // other.
    if (!connection_.userMayAct()) return;
    settings_.DefaultSet = 0;
    window_.lbl_DefSet->hide();
    if (settings_.VEeprom == 0) {
        settings_.VEeprom = 1;
        window_.shp_VEEPROM->setFillColor(colours::kLampOnBlue30);
        window_.shp_DefSet->setFillColor(colours::kLampOff);
        showStealthSwitch(true);
        // Registered without ProfileVar, because under virtual EEPROM the log-on start names no
        // set.
        register_(false);
    } else {
        settings_.VEeprom = 0;
        window_.shp_VEEPROM->setFillColor(colours::kLampOff);
        window_.shp_DefSet->setFillColor(colours::kLampOff);
        showStealthSwitch(false);
        unregister();
    }
    SaveSettings();
}

void ModeSwitches::img_Stealth_Click() {
    // Does nothing, not even a beep, while the stealth switch's dark overlay covers it.
    if (!window_.img_StealthDark->isHidden()) return;
    if (!connection_.userMayAct()) return;
    window_.shp_Stealth->show();
    if (settings_.StealthMode == 0) {
        window_.shp_Stealth->setFillColor(colours::kLampOn);
        settings_.StealthVar = kStealth;
        settings_.StealthMode = 1;
    } else {
        window_.shp_Stealth->setFillColor(colours::kLampOff);
        settings_.StealthVar.clear();
        settings_.StealthMode = 0;
    }
    // ProfileVar is brought in line with the log-on mode before re-registering: it is emptied
    // under virtual EEPROM and rebuilt for a default set.
    if (settings_.VEeprom == 1)
        settings_.ProfileVar.clear();
    else if (settings_.DefaultSet > 0)
        settings_.MakeProfileVar();
    // The value is written in every case, so that it always follows the stealth setting.
    register_(true);
    SaveSettings();
}

void ModeSwitches::LoadSettings() {
    // restoreModes can fail after it has already changed some lamps or settings; the fallback
    // below does not undo them, it only rewrites the file and forces custom mode.
    if (restoreModes()) return;
    // The file is missing, short or damaged: it is rewritten from the values held now.
    SaveSettings();
    // Removes the value under kOldRunValue, not the one under kRunValue.
    startUp_.AddToStartUp(0, kOldRunValue, QString());
    CustomMode_ = 1;
    window_.showKeySet(1);
}

bool ModeSwitches::restoreModes() {
    if (!file_.read()) return false;
    if (settings_.StealthMode == 1) {
        settings_.StealthVar = kStealth;
        showStealthSwitch(true);
        window_.shp_Stealth->setFillColor(colours::kLampOn);
    }
    if (settings_.VEeprom == 1) {
        // The default set is not applied then, whatever the file says; its value stays as read.
        window_.shp_VEEPROM->setFillColor(colours::kLampOn);
        showStealthSwitch(true);
    } else if (settings_.DefaultSet >= 1) {
        // The default set's letter button is pressed as if clicked. A set beyond O has no button.
        const int index = settings_.DefaultSet - 1;
        if (index >= Pallix::kLetters) return false;
        // The ready state is taken before the press: when the window is not ready, imgPS_MouseDown
        // only beeps and loads nothing, so the letter is not compared and the mode is still
        // restored.
        const bool ready = window_.status() == status::kReady;
        selector_.imgPS_MouseDown(index);
        selector_.imgPS_MouseUp(index);
        // The letter is rebuilt from the number by adding 64 back, so 3 becomes "C".
        const QString letter(QChar(static_cast<char16_t>(settings_.DefaultSet + 64)));
        // A codeset file that could not be loaded (the user was told) fails the press.
        if (ready && window_.lbl_CSelect->text() != letter) return false;
        settings_.MakeProfileVar();
        window_.lbl_DefSet->setText(letter);
        window_.lbl_DefSet->show();
        window_.shp_DefSet->setFillColor(colours::kLampOnBlue30);
        showStealthSwitch(true);
    }
    // Any nonzero PallixSetActive counts as the Pallix key set and is stored back as 1.
    if (settings_.PallixSetActive == 0) {
        CustomMode_ = 1;
        window_.showKeySet(1);
    } else {
        CustomMode_ = 0;
        settings_.PallixSetActive = 1;
        window_.showKeySet(0);
    }
    return true;
}

}  // namespace pallix

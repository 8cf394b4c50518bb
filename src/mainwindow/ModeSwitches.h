#pragma once

#include <QString>

namespace pallix {

class Pallix;
class Connection;
class Desktop;
class Selector;
class SettingsFile;
class modAddtoStartUp;
struct Settings;

// The main window's five mode switches with their lamps, and the restoring of the modes from the
// settings file at the end of start-up.
//   img_CustMode / img_PXMode   which key set the device uses after the next upload (CustomMode)
//   img_DefSet_SEL              default set: the selected codeset is uploaded at every log-on
//   img_VEEPROM_SEL             virtual EEPROM: the codeset uploaded last is uploaded at log-on
//   img_Stealth                 the log-on start is silent (adds /S to the start command)
// Each switch writes the settings file at once; the log-on modes and stealth also write or
// remove the program's value in the current user's Run key. No switch talks to the device, and
// none acts while an exchange with it runs.
class ModeSwitches {
public:
    // The Run-key value the switches register the program under.
    static inline const QString kRunValue = QStringLiteral("Pallix Uploader 3.0");
    // An older value that start-up removes when the settings file cannot be read.
    static inline const QString kOldRunValue = QStringLiteral("Pallix 3.0");

    ModeSwitches(Pallix& window, Connection& connection, Settings& settings, SettingsFile& file,
                 modAddtoStartUp& startUp, Selector& selector, Desktop& desktop, short& CustomMode);

    void img_CustMode_Click();
    void img_PXMode_Click();
    void img_DefSet_SEL_Click();
    void img_VEEPROM_SEL_Click();
    void img_Stealth_Click();

    // Start-up, last step: reads the settings file and shows the modes on the window, pressing
    // the default set's letter button. A missing, short or damaged file (or a default set with
    // no letter button) rewrites the file from the current values, removes the older Run-key
    // value and shows custom mode.
    void LoadSettings();

    // Writes the settings file from the four variables.
    bool SaveSettings();

    // The command registered for log-on: the program's path, ProfileVar when `withProfile`,
    // " /A /L" and StealthVar, with leading spaces removed.
    QString startCommand(bool withProfile) const;

private:
    // LoadSettings up to the failure path; false where it fails.
    bool restoreModes();
    // Registers the start command; a failure is reported once per run.
    void register_(bool withProfile);
    void unregister();
    void showStealthSwitch(bool usable);

    Pallix& window_;
    Connection& connection_;
    Settings& settings_;
    SettingsFile& file_;
    modAddtoStartUp& startUp_;
    Selector& selector_;
    Desktop& desktop_;
    short& CustomMode_;
    bool toldNotRegistered_ = false;
};

}  // namespace pallix

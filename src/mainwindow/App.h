#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "LegendMenu.h"
#include "ModeSwitches.h"
#include "Selector.h"
#include "WiringCheck.h"
#include "editor/KeyEditor.h"
#include "face/Pallix.h"
#include "launcher/Launcher.h"
#include "link/Connection.h"
#include "link/InputTest.h"
#include "link/PortLink.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"
#include "platform/PortAccess.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "startup/modAddtoStartUp.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"
#include "state/Settings.h"
#include "upload/Upload.h"

class QCloseEvent;

namespace pallix {

// What the program is given by the place it runs in.
struct Environment {
    PortAccess& ports;
    EventPump& pump;
    Desktop& desktop;
    QString programDir;                                // the program's folder (ProgramFolder.h)
    QString commandLine;                               // the argument text after the program's name
    std::function<std::optional<short>()> winVersion;  // GetWinVersion unless a test sets one
    Shell* shell = nullptr;  // the platform's shell unless a test sets one
};

// The program: the main window with the subsystems that act on it, and the main window's load,
// activate and terminate events. It owns every piece of program-wide state through the
// subsystem that the state belongs to.
class App {
public:
    explicit App(Environment environment);
    ~App();

    Environment env;
    Pallix window;
    PortLink link;
    Connection connection;
    InputTest inputTest;        // the input test display
    Codeset codeset;            // the current codeset
    CodesetStore codesetStore;  // its files in the config folder
    Selector selector;          // the letter buttons A to O
    LaunchState launch;         // whether a completed upload starts the codeset's application
    Upload upload;              // programs the current codeset into the device
    KeyEditor editor;           // the key-assignment editor behind the edit button
    std::unique_ptr<Shell> platformShell;  // when the environment brings no shell
    Launcher launcher;          // the Launch and web buttons, and the launch after an upload
    CommandLine commandLine;    // the start-up switches and the automatic upload
    Settings settings;          // the mode settings kept in the settings file
    SettingsFile settingsFile;  // Pxul3.ini in the program's folder
    std::unique_ptr<Registry> registry;  // the current user's Run key
    modAddtoStartUp startUp;             // the program's value in the Run key
    ModeSwitches modes;                  // the five mode switches and their lamps
    LegendMenu legendMenu;               // the face's context menu: the legend of the codeset
    WiringCheck wiringCheck;             // the menu's wiring check, and its put-back at start-up

    short ActivateCount = 0;  // activations of the main window; start-up runs on the first
    short CustomMode = 1;     // 1 custom codeset mode, 0 the device's own set

    // Whether the program shows its main window: always, except for a silent start whose
    // replies come from the keyboard line, which shows no window at all.
    bool showsWindow() const;

    void Form_Load();
    void Form_Activate();
    void Form_Terminate(QCloseEvent* event);

private:
    void connectEvents();
};

}  // namespace pallix

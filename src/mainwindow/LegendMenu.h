#pragma once

#include <QPoint>
#include <QString>
#include <memory>

#include "editor/ModalRunner.h"
#include "keys/Emulators.h"
#include "keys/Roles.h"

class QMenu;
class QPrinter;
class QWidget;

namespace pallix {

class CodesetStore;
class Connection;
class Desktop;
class EventPump;
class Pallix;
class WiringCheck;
struct Codeset;

// The modal windows behind the legend's menu: the menu itself, the file choosers and the print
// dialog. Tests put answers in their place, so that nothing waits for a user.
class LegendDialogs {
public:
    virtual ~LegendDialogs() = default;
    // Shows the menu at a point of the screen until an entry is chosen or the menu is left.
    virtual void popUp(QMenu& menu, QPoint globalPosition) = 0;
    // The file to save the legend to, proposing `proposed`; empty when the user cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& proposed) = 0;
    // Lets the user choose and set up the printer; false when the user cancelled.
    virtual bool setUpPrinter(QPrinter& printer, QWidget* parent) = 0;
    // The file to write an emulator's export to, proposing `proposed`, under the chooser's
    // `title` and with its name `filter`; empty when the user cancelled.
    virtual QString exportFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& proposed) = 0;
};

// Qt's own: the menu's exec, QFileDialog and QPrintDialog.
std::unique_ptr<LegendDialogs> makeLegendDialogs();

// The main window's context menu, opened by a right click anywhere on the face: "Save Legend…"
// (a PDF document or a PNG picture, by the chosen name), "Print Legend…", "Export for MAME…" and
// "Export for RetroArch…", all for the codeset shown in the selector and greyed while no codeset
// is chosen or the device is busy; "Panel Roles…", the roles window, greyed while the device is
// busy; and beside it "Check Wiring…", greyed unless the device is connected and idle. The legend
// and the exports take the roles from the roles file beside the settings file.
class LegendMenu {
public:
    LegendMenu(Pallix& window, const Codeset& codeset, const CodesetStore& store,
               Connection& connection, Desktop& desktop, EventPump& pump, QString programDir);
    ~LegendMenu();

    static const QString kSaveLegend;
    static const QString kPrintLegend;
    static const QString kPanelRoles;
    static const QString kExportMame;
    static const QString kExportRetroArch;

    // Test hook: the menu, the choosers and the print dialog.
    std::unique_ptr<LegendDialogs> dialogs;
    // Shows the roles window; tests queue their answers here.
    ModalRunner modal;
    // The wiring check behind "Check Wiring…"; the entry is left out while there is none.
    WiringCheck* wiring = nullptr;

    // A right click at `position` of the face.
    void ContextMenu(QPoint position);
    // Whether a legend can be made now: a codeset is chosen and the device is not busy.
    bool LegendAvailable() const;
    void SaveLegend();
    void PrintLegend();
    // Opens the roles window over the main window until it is closed.
    void PanelRoles();
    // Writes the codeset for the emulator to a file the user chooses, as --export-mame and
    // --export-retroarch do, and shows what the file leaves out.
    void Export(emulators::Emulator emulator);

private:
    bool deviceBusy() const;
    // The roles file's roles, or the defaults after a message saying why.
    roles::InputRoles readRoles();

    Pallix& window_;
    const Codeset& codeset_;
    const CodesetStore& store_;
    Connection& connection_;
    Desktop& desktop_;
    QString rolesPath_;
};

}  // namespace pallix

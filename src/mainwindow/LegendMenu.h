#pragma once

#include <QPoint>
#include <QString>
#include <memory>

class QMenu;
class QPrinter;
class QWidget;

namespace pallix {

class Connection;
class Desktop;
class Pallix;
struct Codeset;

// The modal windows behind the legend's menu: the menu itself, the file chooser and the print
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
};

// Qt's own: the menu's exec, QFileDialog and QPrintDialog.
std::unique_ptr<LegendDialogs> makeLegendDialogs();

// The main window's context menu, opened by a right click anywhere on the face: "Save Legend…"
// (a PDF document or a PNG picture, by the chosen name) and "Print Legend…", both for the codeset
// shown in the selector, and greyed while no codeset is chosen or the device is busy.
class LegendMenu {
public:
    LegendMenu(Pallix& window, const Codeset& codeset, Connection& connection, Desktop& desktop);
    ~LegendMenu();

    static const QString kSaveLegend;
    static const QString kPrintLegend;

    // Test hook: the menu, the chooser and the print dialog.
    std::unique_ptr<LegendDialogs> dialogs;

    // A right click at `position` of the face.
    void ContextMenu(QPoint position);
    // Whether a legend can be made now: a codeset is chosen and the device is not busy.
    bool LegendAvailable() const;
    void SaveLegend();
    void PrintLegend();

private:
    Pallix& window_;
    const Codeset& codeset_;
    Connection& connection_;
    Desktop& desktop_;
};

}  // namespace pallix

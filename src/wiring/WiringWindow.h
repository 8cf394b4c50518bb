#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "keys/Roles.h"
#include "legend/Legend.h"
#include "platform/Accessibility.h"
#include "platform/EventPump.h"
#include "state/Codeset.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace pallix {

class Desktop;

namespace wiring {

// The board as the legend draws it, with the check codeset's keys: an input seen is marked, one
// held down is framed, one at fault framed in red.
class CheckBoard : public QWidget {
    Q_OBJECT
public:
    CheckBoard(const roles::InputRoles& roles, const legend::BoardMarks& marks, QWidget* parent);

    // Where each input's key is drawn, in the board's coordinates.
    const legend::InputBoxes& boxes() const { return boxes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const roles::InputRoles& roles_;
    const legend::BoardMarks& marks_;
    legend::InputBoxes boxes_{};
};

// One input's place on the board, as assistive technology sees it: a check box named by its
// terminal's label ("U1", "3", "3'"), checked once the input has been seen. It draws nothing
// (the board does) and takes neither clicks nor the focus.
class TerminalControl : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    TerminalControl(int input, QWidget* parent);

    bool seen() const { return seen_; }
    void setSeen(bool seen);

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    void addAccessibleState(QAccessible::State& state) const override;
    bool hasPressAction() const override { return false; }

private:
    bool seen_ = false;
};

// Two inputs that lit together from one press.
struct Fault {
    int first;
    int second;
};

// The wiring check's window: the board with the check codeset's keys, each input lit the first
// time its switch is seen and framed while it is held; the count of inputs seen out of 72 and
// those not yet seen; what the last key was, in the status line. While the window holds the
// keyboard focus every key counts as the panel's (the panel is a keyboard), told by its scan
// code: the window's controls are worked with the mouse. A key of no input of the check codeset
// is named and not counted; a second input whose key goes down within moments of another's,
// while that one is held, is a fault: the two are wired together.
class WiringWindow : public QWidget {
    Q_OBJECT
public:
    // Keys that come this close after another input's, while it is held, came from one press.
    static constexpr Micros kTogether = 40ms;

    // `roles`: the inputs' roles, shown under their keys; `putBack`: what Finish puts back, for
    // the window's first line.
    WiringWindow(const roles::InputRoles& roles, const QString& putBack, EventPump& pump,
                 Desktop& desktop);

    CheckBoard* board;
    std::array<TerminalControl*, Codeset::kInputs> terminals{};
    QLabel* count;    // "Seen: 3 of 72"
    QLabel* notSeen;  // the inputs not seen yet, by terminal label
    QLabel* faults;   // the faults found, one a line
    QLabel* status;   // what the last key did
    QPushButton* saveReportButton;
    QPushButton* finishButton;

    // Test hook: the file to write the report to, proposing `proposed`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& proposed)> reportFileName;

    const legend::BoardMarks& marks() const { return marks_; }
    int seenCount() const;
    const std::vector<Fault>& faultList() const { return faults_; }

    // A key of the panel, down or up.
    void panelKey(const QKeyEvent& event);
    // The report as text: every input with seen or not seen, then the faults.
    QString report() const;
    // Asks for a file and writes the report to it; false, with a message, when not written.
    bool saveReport();

private:
    void pressed(int input);
    void released(int input);
    void showCounts();
    void setStatus(const QString& text);

    const roles::InputRoles& roles_;
    EventPump& pump_;
    Desktop& desktop_;
    legend::BoardMarks marks_;  // marked: seen; held: down now; faulty: lit with another
    std::array<Micros, Codeset::kInputs> downSince_{};
    std::vector<Fault> faults_;
};

// The text of a fault: "U1 and 3 light together: a short or a shared wire?".
QString faultText(const Fault& fault);

}  // namespace wiring
}  // namespace pallix

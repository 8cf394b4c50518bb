#pragma once

#include <QWidget>
#include <optional>

#include "keys/Roles.h"
#include "keys/RolesFile.h"
#include "legend/Legend.h"
#include "state/Codeset.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace pallix {

class Desktop;

// The board as the legend draws it, with the roles window's marks. A click on an input's key
// chooses that input.
class RolesBoard : public QWidget {
    Q_OBJECT
public:
    RolesBoard(const Codeset& codeset, const roles::InputRoles& roles,
               const legend::BoardMarks& marks, QWidget* parent);

    // Where each input's key was drawn last, in the board's coordinates.
    const legend::InputBoxes& boxes() const { return boxes_; }

signals:
    void inputClicked(int input);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const Codeset& codeset_;
    const roles::InputRoles& roles_;
    const legend::BoardMarks& marks_;
    legend::InputBoxes boxes_{};
};

// The roles window, opened from the legend's menu: the board with each input's key in the
// codeset the encoder received last and its role, a choice of the input and of its role from the
// fixed list, and Save, which writes the roles file. While the window holds the keyboard focus,
// every key pressed marks the inputs that send it: the panel is a keyboard, and its keys are told
// apart by their scan codes, so L and R Shift, Ctrl and Alt stay apart. The window's controls
// take no keys then; they are worked with the mouse.
class RolesWindow : public QWidget {
    Q_OBJECT
public:
    // `encoder`: the codeset the encoder received last, or nothing with why it cannot be had;
    // `read`: the roles file as read; `path`: where Save writes it.
    RolesWindow(std::optional<Codeset> encoder, const QString& encoderProblem,
                const roles::RolesRead& read, QString path, Desktop& desktop);

    RolesBoard* board;
    QComboBox* inputChoice;  // the 72 inputs, by terminal and layer
    QComboBox* roleChoice;   // "No role" and the fixed list
    QLabel* status;          // what the last key or the last save did
    QPushButton* saveButton;
    QPushButton* closeButton;

    const roles::InputRoles& roles() const { return roles_; }
    const legend::BoardMarks& marks() const { return marks_; }

    // A key of the panel: marks the inputs of the encoder's codeset that send it and chooses
    // the first.
    void panelKey(const QKeyEvent& event);
    void chooseInput(int input);
    // Writes the roles file; false, with a message, when it could not be written.
    bool save();

private:
    void roleChosen(int index);
    void setStatus(const QString& text);

    Codeset codeset_;  // the encoder's, or empty
    bool haveCodeset_;
    roles::InputRoles roles_;
    QString path_;
    Desktop& desktop_;
    legend::BoardMarks marks_;
};

}  // namespace pallix

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "platform/Accessibility.h"

class QLabel;
class QPushButton;
class QWindow;

namespace pallix::sim {

class SimulatedEncoder;

// One switch of the arcade panel, wired to a terminal of the encoder: a joystick direction, which
// closes one input, or a button, which closes its normal input or, while the panel's shift is
// on, its shifted input. The left mouse button holds it closed while pressed; a right click
// keeps it closed until the next right click, so that several inputs can be held at once.
class PanelInput : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    PanelInput(QString terminal, int normalInput, int shiftedInput, QWidget* parent);

    const QString& terminal() const { return terminal_; }
    int normalInput() const { return normal_; }
    int shiftedInput() const { return shifted_; }  // -1 for a joystick direction
    // The input that a press closes now.
    int input() const { return shiftedLayer_ && shifted_ >= 0 ? shifted_ : normal_; }
    // The short name of the key that input types now (empty when it types nothing).
    const QString& keyLabel() const { return keyLabel_; }
    bool isClosed() const { return closedInput_ >= 0; }
    bool isLatched() const { return latched_; }

    // Opens the switch, also when a right click keeps it closed.
    void letGo();

    void setShiftedLayer(bool shifted);
    void setKeyLabel(const QString& label, const QString& toolTip);
    // Lit while the input it shows is held, by this control or another wired to the same input.
    void setLit(bool lit);

    QSize sizeHint() const override;

    // To assistive technology a button named by its terminal and its key, pressed while closed,
    // checked while a right click keeps it closed; its press action is a left click.
    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleNameNow() const override;
    void addAccessibleState(QAccessible::State& state) const override;
    void accessiblePress() override;

signals:
    void closed(int input);
    void opened(int input);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void close();
    void open();

    QString terminal_;
    int normal_;
    int shifted_;
    bool shiftedLayer_ = false;
    QString keyLabel_;
    bool lit_ = false;
    bool latched_ = false;
    int closedInput_ = -1;  // the input this control holds closed
};

// The arcade control panel that the simulated encoder is wired to: the two joysticks, the
// encoder's two rows of terminals as printed on its board, and the shift switch. Pressing an
// input makes the encoder type the key that its memory assigns to that input; each input shows
// that key, read from the encoder after every upload. The window never takes the keyboard
// focus, so that what the encoder types reaches the focused window of the program. The encoder
// outlives the panel.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    explicit PanelWindow(SimulatedEncoder& encoder, QWidget* parent = nullptr);
    ~PanelWindow() override;

    // The control on the terminal printed with this name ("1".."8", "A".."X", "U1", "R2", ...).
    PanelInput* terminal(const QString& name) const;
    // The joystick direction of an input 0..7, on the picture of its joystick.
    PanelInput* joystick(int input) const;
    // The shift switch: while it is on, a button closes its shifted input.
    QPushButton* shiftControl() const { return shift_; }
    bool shifted() const;
    void setShifted(bool shifted);
    // The line that tells which key set the encoder uses and whether it is busy with a program.
    QString statusText() const;
    // Why the encoder's keys do not reach the program, where they do not; empty otherwise.
    QString problemText() const;

    // Reads the keys of every input from the encoder's memory.
    void refresh();

protected:
    // A panel that is closed leaves no switch closed.
    void hideEvent(QHideEvent* event) override;
    // Where a platform activates every window shown, the activation goes straight back.
    bool event(QEvent* event) override;

private:
    void hold(int input);
    void letGo(int input);
    void retypeHeld();
    void showHeld(int input);
    QWidget* makeJoystick(int player);
    QWidget* makeBoard();

    SimulatedEncoder& encoder_;
    std::vector<PanelInput*> inputs_;      // every control, on the board and on the joysticks
    std::vector<PanelInput*> strip_;       // the board's terminals, top row then bottom row
    std::array<PanelInput*, 8> sticks_{};  // the joystick pictures' directions by input
    std::array<int, 72> holds_{};          // per input: the controls holding it closed
    QPushButton* shift_ = nullptr;
    QLabel* shTerminal_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* problem_ = nullptr;
    QPointer<QWindow> lastActive_;  // the program's window that last had the activation
};

}  // namespace pallix::sim
